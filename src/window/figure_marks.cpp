/*
 * Marks checked figures in the essay area and explains them on hover. show turns each figure's
 * byte range into a cursor span with a tooltip, and underlines those not found; the event filter
 * later looks up the span under the mouse. The byte offsets are applied to the area's document, so
 * show needs the same essay that the area holds at that moment.
 */
#include "window/figure_marks.h"

#include <QColor>
#include <QHelpEvent>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QToolTip>

#include "base/utf8_decoding.h"

namespace velloquin {

namespace {

// Readable on the area's dark background (#3c3f41), apart from the papayawhip text.
const QColor not_found_colour(0xff, 0x8a, 0x65);

}  // namespace

// Pages {3} give "p. 3", {3, 5} give "pp. 3, 5". An empty list gives an empty text, which for a
// found figure means that no tooltip appears.
QString pages_text(const std::vector<int>& pages) {
    if (pages.empty()) return {};
    QString text = pages.size() == 1 ? QStringLiteral("p. ") : QStringLiteral("pp. ");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += QString::number(pages[i]);
    }
    return text;
}

QString figure_tooltip(const checked_figure& figure) {
    switch (figure.status) {
        case figure_status::not_found: return QStringLiteral("not found in the paper");
        case figure_status::converted: return pages_text(figure.pages) + QStringLiteral(" (converted)");
        case figure_status::found: break;
    }
    return pages_text(figure.pages);
}

// Walks from the start of the text, adding UTF-16 units per character. In "é12" the 1 starts at
// byte 2 and gets position 1; a four-byte character moves the position by 2. An offset inside a
// character gives the position after it, one past the end the length of the text.
int position_of_byte(std::string_view utf8_text, std::size_t offset) {
    int position = 0;
    std::size_t at = 0;
    while (at < offset && at < utf8_text.size()) {
        const utf8_character character = decode_utf8(utf8_text.substr(at));
        // Outside the basic plane a character takes two UTF-16 units, as in QString;
        // a malformed sequence becomes one U+FFFD.
        position += character.code_point != invalid_utf8 && character.code_point > 0xFFFF ? 2 : 1;
        at += character.length;
    }
    return position;
}

figure_marks::figure_marks(QPlainTextEdit* area) : QObject(area), area_(area), viewport_(area->viewport()) {
    viewport_->installEventFilter(this);
}

void figure_marks::show(std::string_view essay, const std::vector<checked_figure>& figures) {
    clear();
    QList<QTextEdit::ExtraSelection> underlined;
    for (const checked_figure& figure : figures) {
        // A QTextCursor is moved along by edits to its document, so the span stays on its figure
        // while the user types elsewhere.
        QTextCursor span(area_->document());
        span.setPosition(position_of_byte(essay, figure.begin));
        span.setPosition(position_of_byte(essay, figure.end), QTextCursor::KeepAnchor);
        marks_.push_back({span, figure_tooltip(figure)});
        if (figure.status != figure_status::not_found) continue;
        QTextEdit::ExtraSelection selection;
        selection.cursor = span;
        selection.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        selection.format.setUnderlineColor(not_found_colour);
        underlined.append(selection);
    }
    area_->setExtraSelections(underlined);
}

// Replaces the area's whole list of extra selections, including any set by other code.
void figure_marks::clear() {
    marks_.clear();
    area_->setExtraSelections({});
}

QString figure_marks::tooltip_at(const QPoint& viewport_point) const {
    const int position = area_->cursorForPosition(viewport_point).position();
    for (const mark& m : marks_) {
        // A span whose text was deleted is empty and must not match. The end counts too, because
        // the right half of the last digit maps to the position behind it: a figure at 10 to 13
        // answers for 13. Where two spans touch, the earlier mark wins.
        if (m.span.hasSelection() && position >= m.span.selectionStart() && position <= m.span.selectionEnd()) {
            return m.tooltip;
        }
    }
    return {};
}

bool figure_marks::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the area is being destroyed its viewport still
    // sends events, and the area must not be asked for anything then.
    if (event->type() != QEvent::ToolTip || watched != viewport_) return QObject::eventFilter(watched, event);
    // The event's position is in viewport coordinates, as tooltip_at expects, because the filter
    // sits on the viewport.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = tooltip_at(help->pos());
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, area_->viewport());
    }
    return true;
}

}  // namespace velloquin

#pragma once
// The figures check shown in the essay area: a figure the paper does not
// state gets a wavy underline and the tooltip "not found in the paper"; a
// figure it states shows its pages ("p. 7", "pp. 7, 12") on hover. The marks
// follow the text when the user edits it, and go when the area gets a new
// text.

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <string_view>
#include <vector>

#include "figures/figure_check.h"

namespace velloquin {

// "p. 7", "pp. 7, 12"; empty without pages.
QString pages_text(const std::vector<int>& pages);

// The tooltip of a checked figure: "not found in the paper", its pages, and
// "(converted)" where the paper states it as a fraction or a percentage.
QString figure_tooltip(const checked_figure& figure);

// The character position in `text` (as QString counts them) of byte
// `offset` of its UTF-8 form.
int position_of_byte(std::string_view utf8_text, std::size_t offset);

class figure_marks final : public QObject {
public:
    // Watches `area`'s tooltips; `area` outlives the marks.
    explicit figure_marks(QPlainTextEdit* area);

    // Marks the figures of the essay the area shows now (byte offsets of
    // `essay`, which is that text).
    void show(std::string_view essay, const std::vector<checked_figure>& figures);
    void clear();

    // The tooltip at a point of the area's viewport; empty off any figure.
    QString tooltip_at(const QPoint& viewport_point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct mark {
        QTextCursor span;  // moves with edits
        QString tooltip;
    };

    QPlainTextEdit* area_;
    QObject* viewport_;  // the area's, whose tooltips are watched
    std::vector<mark> marks_;
};

}  // namespace velloquin

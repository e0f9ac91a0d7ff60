/*
 * Builds the area's right-click menu and reads its text straight from the document.
 */
#include "window/essay_area.h"

#include <QMenu>
#include <QTextDocument>

namespace velloquin {

void essay_area::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    if (QWidget* top = window(); top != nullptr && !top->actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(top->actions());
    }
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QString area_text(const QPlainTextEdit& area) {
    QString text = area.document()->toRawText();
    // One character replaces one, so positions in the result match document positions.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

}  // namespace velloquin

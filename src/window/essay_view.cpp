#include "essay_view.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace velloquin {

void append_essay_piece(QPlainTextEdit& area, const QString& piece) {
    QScrollBar& bar = *area.verticalScrollBar();
    const bool follows_end = bar.value() >= bar.maximum();
    QTextCursor end(area.document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
    if (follows_end) bar.setValue(bar.maximum());
}

void show_essay(QPlainTextEdit& area, const QString& essay) {
    if (area.toPlainText() == essay) return;
    area.setPlainText(essay);
}

}  // namespace velloquin

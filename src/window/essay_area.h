#pragma once
// The summary area: the essay, editable between runs.

#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QSize>
#include <QString>

namespace velloquin {

// A plain text area that asks for no more than its minimum size, so that the
// window opens at the size its grid needs and gives the area whatever room is
// left when it is made larger. Its right-click menu holds the usual editing
// commands and then the window's own (its window's actions).
class essay_area final : public QPlainTextEdit {
public:
    explicit essay_area(QWidget* parent) : QPlainTextEdit(parent) {}

    QSize sizeHint() const override { return minimumSize(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// What `area` holds, character for character: line breaks as '\n', no-break
// spaces kept (QPlainTextEdit::toPlainText turns them into plain spaces).
QString area_text(const QPlainTextEdit& area);

}  // namespace velloquin

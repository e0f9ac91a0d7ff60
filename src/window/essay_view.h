#pragma once
// The summary area while a streamed essay is written into it.

#include <QPlainTextEdit>
#include <QString>

namespace velloquin {

// Adds `piece` at the end of `area` through a cursor of its own: nothing else
// is laid out or drawn again, the area's own cursor and selection stay. The
// view follows the end when it showed the end before, and stays where the
// user scrolled to otherwise.
void append_essay_piece(QPlainTextEdit& area, const QString& piece);

// The finished essay: when the area already holds exactly it (streamed), the
// view stays where it is; otherwise the area's content is replaced.
void show_essay(QPlainTextEdit& area, const QString& essay);

}  // namespace velloquin

#pragma once
// The main window's widgets as they are made: each named after the member
// that holds it, so that the window's style sheet reaches it by that name.

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace velloquin {

// The text area's size in characters and lines (its inner padding comes
// from its style).
inline constexpr int summary_columns = 90;
inline constexpr int summary_lines = 10;

// Every named style of the window, each worn by its widget. The window sets
// it before any child exists, so that each child is styled once, as it is made.
QString window_style_sheet();

// Each widget is made with the name a screen reader says for it
// (`spoken`).

// A button that Return presses while it has the focus, as Space does.
QPushButton* make_button(QWidget& window, const char* name, const QString& text, const QString& spoken);

// A label in the window's plain style.
QLabel* make_plain_label(QWidget& window, const char* name, const QString& text, const QString& spoken);

// The logo, shown as it is (already scaled).
QLabel* make_logo_label(QWidget& window, const QPixmap& logo);

// At least 90 characters by 10 lines of the copperplate family (or its
// substitute), and no more unless the window has room to spare; wrapping at
// words, Tab moving the focus on.
QPlainTextEdit* make_summary_output(QWidget& window);

// 300 pixels long, empty, percent in steps of 1/100, no text.
QProgressBar* make_progress_bar(QWidget& window);

}  // namespace velloquin

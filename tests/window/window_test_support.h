#pragma once
// Helpers for the window tests: one QApplication on the offscreen platform,
// a shown window with the real logo, scripted file dialogs, and a recorder of
// what a widget showed each time it was painted.

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "window/file_selection.h"
#include "window/main_window.h"

namespace velloquin::testing {

// The process's QApplication, themed as the program themes it.
QApplication& test_application();

// The window as the program builds it, with resources/logo.png, shown.
std::unique_ptr<main_window> make_shown_window();

// The window's widgets, found by the names the window gives them (the names
// of the members that hold them), as a test tool finds them. Valid while the
// window lives.
struct window_parts {
    QPushButton& load_button;
    QLabel& file_label;
    QLabel& logo_label;
    QPushButton& save_as_button;
    QLabel& output_file_label;
    QPushButton& summarize_button;
    QPlainTextEdit& summary_output;
    QLabel& status_label;
    QProgressBar& progress_bar_widget;
};

// Throws when a widget is missing.
window_parts parts_of(main_window& window);

// The colour of one pixel of `widget` as drawn (widget coordinates).
QColor drawn_colour(QWidget& widget, QPoint point);

// Answers file dialogs from a list; an empty answer is a cancel. Records the
// requests. Outlives every dialog call it answers.
struct scripted_dialog {
    std::vector<QString> answers;
    std::vector<file_dialog_request> requests;
    file_dialog dialog();
};

// Calls `snapshot` whenever `widget` is painted and keeps each value that
// differs from the one before.
class paint_recorder final : public QObject {
public:
    paint_recorder(QWidget& widget, std::function<QString()> snapshot);
    ~paint_recorder() override;
    const std::vector<QString>& values() const { return values_; }
    int paints() const { return paints_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& widget_;
    std::function<QString()> snapshot_;
    std::vector<QString> values_;
    int paints_ = 0;
};

}  // namespace velloquin::testing

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

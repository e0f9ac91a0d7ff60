#pragma once
// The program's one window: its widgets and the state the commands share.

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <memory>

namespace velloquin {

// "V e l l o Q u i n    v0.1.1  [BETA]   |   Instantly sum up research papers",
// with the program's version.
QString window_title();
inline constexpr const char* status_idle = "Status: Idle";
inline constexpr const char* no_file_text = "No file selected";
inline constexpr const char* no_output_file_text = "No output file selected";

// The bar shows percent 0..100 in steps of 1/100, so that 33.333 shows a third.
inline constexpr int progress_steps_per_percent = 100;

// The text area's size in characters and lines, and its inner padding.
inline constexpr int summary_columns = 90;
inline constexpr int summary_lines = 10;
inline constexpr int summary_padding = 5;

// Everything the window's commands read and write. The widgets are owned by
// `root`; the pointers stay valid as long as `root` lives.
struct main_window {
    std::unique_ptr<QWidget> root;
    QProgressBar* progress_bar_widget = nullptr;
    QLabel* logo_label = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* load_button = nullptr;
    QLabel* file_label = nullptr;
    QLabel* output_file_label = nullptr;
    QPushButton* summarize_button = nullptr;
    QPlainTextEdit* summary_output = nullptr;
    QPushButton* save_as_button = nullptr;

    QString paper_path;   // the chosen PDF, empty if none
    QString output_path;  // the chosen output file, empty if none
    QString status_text;  // the text status_label shows
};

// Builds the window with its widgets in their grid cells and styles, in the
// order the program creates them. `logo` is shown as it is (already scaled).
// The commands are not connected yet (see connect_window_commands).
std::unique_ptr<main_window> build_main_window(const QPixmap& logo);

}  // namespace velloquin

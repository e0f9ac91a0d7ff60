#pragma once
// The program's one window. It shows what it is told (the status, the bar,
// the essay, the chosen files) and says what the user asks for (its signals);
// what a request does is wired outside it (window_commands.h).

#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "window/figure_marks.h"
#include "window/file_selection.h"

namespace velloquin {

class streamed_essay_view;

// "V e l l o Q u i n    v0.1.1  [BETA]   |   Instantly sum up research papers",
// with the program's version.
QString window_title();
inline constexpr const char* status_idle = "Status: Idle";
// A status that begins so is an error, and shows in the error colour.
inline constexpr const char* status_error_prefix = "Status: Error: ";
inline constexpr const char* no_file_text = "No file selected";
inline constexpr const char* no_output_file_text = "No output file selected";

// An essay kept from an earlier run, as the history opens it.
struct kept_essay {
    QString text;
    QString paper_name;  // the last component of its paper's path
    QString finished;    // when it was written, "2026-12-14 17:02"
};

class main_window final : public QWidget {
    Q_OBJECT
public:
    // The window with its widgets in their grid cells and styles, idle, with
    // nothing chosen. Its keys work from the start: Ctrl+O, Ctrl+S and
    // Ctrl+Return press the buttons (Ctrl is the Command key on macOS), Esc
    // asks to cancel, Ctrl+H for the history (once offered), Ctrl+, for the
    // settings, and Tab moves through the three buttons and the summary area.
    // A right click shows these commands with their keys. A PDF dropped on
    // it is chosen. Made larger, the window gives the room to the summary
    // area; the widgets above it stay where they were. `logo` is shown as it
    // is (already scaled).
    explicit main_window(const QPixmap& logo);
    ~main_window() override;
    main_window(const main_window&) = delete;
    main_window& operator=(const main_window&) = delete;

    const QString& paper_path() const { return paper_path_; }    // the chosen PDF, empty if none
    const QString& output_path() const { return output_path_; }  // the chosen output file, empty if none
    const QString& status_text() const { return status_text_; }  // what the status line says
    const QString& run_report() const { return report_text_; }   // what the line under the bar says
    bool running() const { return running_; }
    // What the summary area holds, with the user's edits, character for character.
    QString essay_text() const;
    // The summary area holds more than blanks.
    bool shows_essay() const;

    // The status line shows `text`, on more lines when it is wider than the
    // summary area, and the window is laid out again if the text needs it. A
    // text that begins with status_error_prefix shows in the error colour.
    void show_status(const QString& text);
    // The line under the bar: what the last run did (`text`, empty before
    // any), in the warning colour when it holds a warning.
    void show_run_report(const QString& text, bool warning);
    // The bar shows `percent` (0..100, not rounded to whole percents).
    void show_progress(double percent);

    // A run's essay: begin_essay clears the summary area, its first piece
    // shows there and each further piece is added at the end. Pieces
    // that come quicker than a frame (about 33 ms) are shown together; the
    // view follows the end unless the user scrolled away from it.
    void begin_essay();
    void add_to_essay(const QString& piece);
    // The pieces so far are void: the area is cleared for the essay to start again.
    void restart_essay();
    // The run's finished essay. When its pieces already show exactly it, the
    // view stays where it is; otherwise it replaces the area's content.
    void show_essay(const QString& essay);
    // An essay kept from an earlier run replaces what the area shows; the
    // paper label names its paper (in gray unless it is the chosen paper's
    // name, which then stays chosen; otherwise no paper is chosen any more)
    // and the status says "Status: From history, <finished>".
    void show_kept_essay(const kept_essay& essay);
    // The figures check of the essay the area shows (`essay` is that text as
    // the run gave it): figures the paper does not state are underlined, and
    // each figure tells on hover where the paper states it.
    void show_figures(const std::string& essay, const std::vector<checked_figure>& figures);

    // Ctrl+H and the menu's "History" ask for the history (history_requested)
    // once this is called.
    void offer_history();

    // While running, the three buttons and the history are disabled (and
    // with them their keys and drops), Cancel is enabled, and the summary
    // area is read-only. Going idle shows
    // the pieces gathered so far (a run that stopped or failed shows its
    // essay as far as it came) and gives the focus back to the widget that
    // had it when the run started.
    void set_running(bool running);

    // "Load PDF": asks `dialog` for a PDF and, unless cancelled, chooses it;
    // true when chosen.
    bool ask_for_paper(const file_dialog& dialog);
    // "Save As": asks `dialog` for the file that receives the next run's
    // essay and, unless cancelled, chooses it; true when chosen. Nothing is
    // written.
    bool ask_for_output_file(const file_dialog& dialog);
    // Stores `path` as the paper or the output file and shows its last
    // component in aqua. A new paper clears an error in the status line.
    void choose_paper(const QString& path);
    void choose_output_file(const QString& path);

signals:
    void load_requested();       // "Load PDF" or Ctrl+O
    void save_as_requested();    // "Save As" or Ctrl+S
    void summarize_requested();  // "Summarize", Ctrl+Return or Ctrl+Enter
    void cancel_requested();     // Esc or the menu's "Cancel", during a run
    void history_requested();    // Ctrl+H or the menu's "History"
    void settings_requested();   // Ctrl+, or the menu's "Settings"

private:
    void place_widgets(const QPixmap& logo);
    void give_keys();
    void give_menu();
    QAction* add_command(const QString& text, const QKeySequence& keys);
    void add_separator();
    void enable_commands();
    int text_width() const;
    void take_pdf_drops();
    void take_dropped(const QStringList& papers);

    // In grid order, as they are made.
    QPushButton* load_button_ = nullptr;
    QLabel* file_label_ = nullptr;
    QLabel* logo_label_ = nullptr;
    QPushButton* save_as_button_ = nullptr;
    QLabel* output_file_label_ = nullptr;
    QPushButton* summarize_button_ = nullptr;
    QPlainTextEdit* summary_output_ = nullptr;
    QLabel* status_label_ = nullptr;
    QProgressBar* progress_bar_widget_ = nullptr;
    QLabel* report_label_ = nullptr;

    // The right-click menu, in its order.
    QAction* load_action_ = nullptr;
    QAction* save_as_action_ = nullptr;
    QAction* summarize_action_ = nullptr;
    QAction* history_action_ = nullptr;
    QAction* cancel_action_ = nullptr;
    QAction* settings_action_ = nullptr;

    std::unique_ptr<streamed_essay_view> essay_view_;  // the summary area while an essay streams in
    figure_marks* figure_marks_ = nullptr;             // owned by the summary area
    QPointer<QWidget> focus_;                          // the focused widget when the run started
    QString paper_path_;
    QString output_path_;
    QString status_text_;
    QString report_text_;
    bool running_ = false;
    bool history_offered_ = false;
};

}  // namespace velloquin

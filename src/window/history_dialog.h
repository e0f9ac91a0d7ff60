#pragma once
// Ctrl+H: the essays the journal keeps (date, paper, words), the chosen one's
// first lines, and what can be done with it: Open (shows it in the summary
// area), Save As… (writes it to a file), Delete or the Delete key (takes it
// out of the history, once confirmed).

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <optional>
#include <string>

#include "journal/journal.h"
#include "window/file_selection.h"
#include "window/main_window.h"
#include "window/window_console.h"

namespace velloquin {

// "2026-12-14 10:58   paper.pdf   512 words"
QString history_item_text(const essay_entry& entry);

// The first lines of `essay` as the history shows them: at most 5 lines and
// about 400 characters, cut at a blank with "…" when there is more.
QString essay_preview(const QString& essay);

class history_dialog final : public QDialog {
public:
    // Lists `entries` (newest first), the first chosen. `window`, `journal`
    // and `console` outlive it; `files` asks for the file of "Save As…".
    history_dialog(main_window& window, const journal& journal, window_console& console, file_dialog files,
                   const std::vector<essay_entry>& entries);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place_widgets();
    void list(const std::vector<essay_entry>& entries);
    void show_preview();
    void open_chosen();
    void save_chosen();
    void ask_to_delete_chosen();
    void delete_chosen();
    const essay_entry* chosen_entry() const;
    std::optional<QString> chosen_essay();
    void say(const QString& text, bool error);
    void warn(const std::string& reason);

    main_window& window_;
    const journal& journal_;
    window_console& console_;
    file_dialog files_;
    std::vector<essay_entry> entries_;  // in the list's order

    QListWidget* list_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QLabel* note_ = nullptr;  // what Save As… or Delete did
    QPushButton* open_button_ = nullptr;
    QPushButton* save_as_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
};

// Opens the history over the window (what Ctrl+H does) and returns it; it
// deletes itself when closed. When the journal cannot be read, one warning
// goes to standard error and nothing opens (null).
history_dialog* open_history(main_window& window, const journal& journal, window_console& console, file_dialog files);

// Offers the window its history: Ctrl+H and the menu's "History" open it.
// `journal` and `console` must outlive the window.
void connect_history(main_window& window, const journal& journal, window_console& console, file_dialog files);

}  // namespace velloquin

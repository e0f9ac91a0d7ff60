#pragma once
// Ctrl+H: a small list of the essays the journal keeps (date, paper, words).
// Choosing one shows its essay in the summary area; the window's own layout
// stays as it is.

#include <QDialog>
#include <QString>

#include "journal/journal.h"
#include "window/main_window.h"
#include "window/window_console.h"

namespace velloquin {

// "2026-12-14 10:58   paper.pdf   512 words"
QString history_item_text(const essay_entry& entry);

// Opens the list over the window (what Ctrl+H does) and returns it; it
// deletes itself when closed. When the journal cannot be read, one warning
// goes to standard error and nothing opens (null).
QDialog* open_history(main_window& window, const journal& journal, window_console& console);

// Gives the window its Ctrl+H. `journal` and `console` must outlive the window.
void connect_history(main_window& window, const journal& journal, window_console& console);

}  // namespace velloquin

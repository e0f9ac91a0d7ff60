#pragma once
// Wiring the window's buttons, keyboard and drops to their commands.

#include "file_selection.h"
#include "main_window.h"
#include "window_run.h"

namespace velloquin {

// "Load PDF" -> load_pdf (Ctrl+O), "Save As" -> save_summary (Ctrl+S),
// "Summarize" -> handle_summarization (Ctrl+Return); Tab moves through the
// three buttons and the summary area; a dropped PDF is chosen. On macOS Ctrl
// is the Command key. `window` and `context` must outlive the window's root.
void connect_window_commands(main_window& window, file_dialog dialog, run_context& context);

}  // namespace velloquin

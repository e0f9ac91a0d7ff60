#pragma once
// Wiring the window's buttons, keyboard and drops to their commands.

#include "window/file_selection.h"
#include "window/main_window.h"
#include "window/window_run.h"

namespace velloquin {

// "Load PDF" -> load_pdf (Ctrl+O), "Save As" -> save_summary (Ctrl+S),
// "Summarize" -> a window_run (Ctrl+Return), Esc cancels a run; Tab moves
// through the three buttons and the summary area; a dropped PDF is chosen.
// On macOS Ctrl is the Command key. `window` and `context` must outlive the
// window's root, which owns the window_run returned.
window_run& connect_window_commands(main_window& window, file_dialog dialog, run_context& context);

}  // namespace velloquin

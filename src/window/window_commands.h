#pragma once
// What the window's requests do: "Load PDF" and "Save As" ask `dialog` for a
// file ("Save As" with an essay shown and no run going also writes it there),
// "Summarize" starts a window_run, Esc cancels it.

#include "window/file_selection.h"
#include "window/main_window.h"
#include "window/window_run.h"

namespace velloquin {

// Wires the window's requests to their commands. `window` and `context` must
// outlive the window, which owns the window_run returned.
window_run& connect_window_commands(main_window& window, file_dialog dialog, run_context& context);

}  // namespace velloquin

#pragma once
// "Save As" with an essay shown: the essay written to the chosen file.

#include <QString>

#include "window/window_console.h"

namespace velloquin {

// Writes `essay` to `path` as a run writes its output file (the whole file
// replaced at once, never a FIFO, a device or a folder) and returns the
// status line that says so: "Status: Saved to essay.txt", or "Status: Error:
// <cause>" with the cause also on standard error.
QString save_essay(const QString& path, const QString& essay, window_console& console);

}  // namespace velloquin

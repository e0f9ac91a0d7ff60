/*
 * Writes escaped lines to two streams under one shared mutex, so threads using it cannot mix their
 * lines even when both streams reach one terminal.
 */
#include "window/window_console.h"

#include "base/terminal_text.h"

namespace velloquin {

void window_console::out_line(const std::string& line) {
    const std::lock_guard lock(mutex);
    out << escaped_for_line(line) << '\n' << std::flush;
}

void window_console::err_line(const std::string& line) {
    const std::lock_guard lock(mutex);
    err << escaped_for_line(line) << '\n' << std::flush;
}

void window_console::flush() {
    const std::lock_guard lock(mutex);
    out.flush();
    err.flush();
}

}  // namespace velloquin

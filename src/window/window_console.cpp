#include "window_console.h"

namespace velloquin {

void window_console::out_line(const std::string& line) {
    const std::lock_guard lock(mutex);
    out << line << '\n' << std::flush;
}

void window_console::err_line(const std::string& line) {
    const std::lock_guard lock(mutex);
    err << line << '\n' << std::flush;
}

void window_console::flush() {
    const std::lock_guard lock(mutex);
    out.flush();
    err.flush();
}

}  // namespace velloquin

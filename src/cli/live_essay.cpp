#include "cli/live_essay.h"

namespace velloquin {

void live_essay::piece(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard lock(mutex_);
    if (!started_) display_.hold();
    started_ = true;
    out_ << text << std::flush;
    line_open_ = text.back() != '\n';
}

void live_essay::restart() {
    std::lock_guard lock(mutex_);
    end_line_locked();
}

void live_essay::end_line() {
    std::lock_guard lock(mutex_);
    if (shares_terminal_) end_line_locked();
}

void live_essay::end_line_locked() {
    if (line_open_) out_ << '\n' << std::flush;
    line_open_ = false;
}

void live_essay::finish(const std::string& essay) {
    std::lock_guard lock(mutex_);
    if (!started_) out_ << essay;
    out_ << '\n' << std::flush;
    line_open_ = false;
    if (started_) display_.resume();
}

}  // namespace velloquin

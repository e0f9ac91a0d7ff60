/*
 * Writes essay pieces under one mutex as they arrive, holding the progress display from the first
 * piece until finish() resumes it.
 */
#include "cli/live_essay.h"

namespace velloquin {

void live_essay::piece(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard lock(mutex_);
    if (!started_) display_.hold();
    started_ = true;
    const std::string shown = shown_.add(text);
    out_ << shown << std::flush;
    // When add() returns nothing to show, the cursor has not moved, so the flag keeps its value.
    if (!shown.empty()) line_open_ = shown.back() != '\n';
}

void live_essay::restart() {
    std::lock_guard lock(mutex_);
    shown_ = {};
    end_line_locked();
}

void live_essay::end_line() {
    std::lock_guard lock(mutex_);
    if (shares_terminal_) end_line_locked();
}

// The caller holds mutex_, which must not be locked twice.
void live_essay::end_line_locked() {
    if (line_open_) out_ << '\n' << std::flush;
    line_open_ = false;
}

void live_essay::finish(const std::string& essay) {
    std::lock_guard lock(mutex_);
    out_ << (started_ ? shown_.finish() : escaped_for_terminal(essay)) << '\n' << std::flush;
    line_open_ = false;
    if (started_) display_.resume();
}

}  // namespace velloquin

#pragma once
// The width of the terminal velloquin-cli draws its live line on, kept
// current: SIGWINCH is heard on a thread of its own (cli/signal_watcher.h),
// which reads the width again and tells the listener. Construct it on the
// main thread before any other thread starts, cancel_on_signals' included
// (its thread then has SIGWINCH blocked too), and only when the descriptor
// is a terminal.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

#include "cli/signal_watcher.h"

namespace velloquin {

// The width in columns of the terminal on `fd`; 0 when unknown.
std::size_t terminal_columns(int fd);

class terminal_width {
public:
    explicit terminal_width(int fd);

    std::size_t columns() const { return columns_.load(); }
    // `listener` (empty: none) is called on the watching thread after each
    // change of width.
    void on_change(std::function<void()> listener);

private:
    void resized();

    const int fd_;
    std::atomic<std::size_t> columns_;
    std::mutex mutex_;
    std::function<void()> listener_;
    signal_watcher watcher_;  // last: it calls resized() until it ends
};

}  // namespace velloquin

#pragma once
// The width of the terminal velloquin-cli draws its live line on, kept
// current: SIGWINCH is blocked in every thread and a thread of its own waits
// for it (sigwait), reads the width again and tells the listener. No signal
// handler runs. Construct it on the main thread before any other thread
// starts, cancel_on_signals' included (its thread then has SIGWINCH blocked
// too), and only when the descriptor is a terminal.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace velloquin {

// The width in columns of the terminal on `fd`; 0 when unknown.
std::size_t terminal_columns(int fd);

class terminal_width {
public:
    explicit terminal_width(int fd);
    ~terminal_width();
    terminal_width(const terminal_width&) = delete;
    terminal_width& operator=(const terminal_width&) = delete;

    std::size_t columns() const { return columns_.load(); }
    // `listener` (empty: none) is called on the watching thread after each
    // change of width.
    void on_change(std::function<void()> listener);

private:
    void watch();

    const int fd_;
    std::atomic<std::size_t> columns_;
    sigset_t watched_{};
    sigset_t previous_mask_{};
    std::atomic<bool> ending_{false};
    std::mutex mutex_;
    std::function<void()> listener_;
    std::thread watcher_;
};

}  // namespace velloquin

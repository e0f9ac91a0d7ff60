/*
 * Keeps a terminal's width in an atomic that can be read without the mutex, which guards the
 * listener alone. SIGWINCH leads to resized().
 */
#include "cli/terminal_width.h"

#include <signal.h>
#include <sys/ioctl.h>

namespace velloquin {

std::size_t terminal_columns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

terminal_width::terminal_width(int fd)
    : fd_(fd), columns_(terminal_columns(fd)), watcher_({SIGWINCH}, [this](int) { resized(); }) {}

void terminal_width::on_change(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void terminal_width::resized() {
    const std::size_t now = terminal_columns(fd_);
    // The exchange stores the new width before the listener runs and drops signals that changed no
    // columns.
    if (columns_.exchange(now) == now) return;
    std::lock_guard lock(mutex_);
    if (listener_) listener_();
}

}  // namespace velloquin

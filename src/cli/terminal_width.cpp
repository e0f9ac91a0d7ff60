#include "cli/terminal_width.h"

#include <sys/ioctl.h>

#include <system_error>

namespace velloquin {

std::size_t terminal_columns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

terminal_width::terminal_width(int fd) : fd_(fd), columns_(terminal_columns(fd)) {
    sigemptyset(&watched_);
    sigaddset(&watched_, SIGWINCH);
    // The watcher starts with every signal blocked, so that none meant for
    // the program (SIGINT, SIGTERM) is ever delivered to it; this thread
    // keeps its own mask and SIGWINCH besides.
    sigset_t all;
    sigfillset(&all);
    if (const int error = pthread_sigmask(SIG_BLOCK, &all, &previous_mask_); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    watcher_ = std::thread([this] { watch(); });
    sigset_t kept = previous_mask_;
    sigaddset(&kept, SIGWINCH);
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

terminal_width::~terminal_width() {
    ending_ = true;
    // Wakes the watcher with a signal meant for that thread alone.
    pthread_kill(watcher_.native_handle(), SIGWINCH);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void terminal_width::on_change(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void terminal_width::watch() {
    while (true) {
        int signal_number = 0;
        if (sigwait(&watched_, &signal_number) != 0) continue;
        if (ending_) return;
        const std::size_t now = terminal_columns(fd_);
        if (columns_.exchange(now) == now) continue;
        std::lock_guard lock(mutex_);
        if (listener_) listener_();
    }
}

}  // namespace velloquin

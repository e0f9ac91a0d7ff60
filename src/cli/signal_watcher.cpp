/*
 * Turns blocked signals into plain calls on one thread: the constructor sets the masks and starts
 * it, the thread loops in sigwait, and the destructor wakes and joins it before putting the old
 * mask back.
 */
#include "cli/signal_watcher.h"

#include <system_error>

namespace velloquin {

signal_watcher::signal_watcher(const std::vector<int>& signals, std::function<void(int)> heard)
    : wake_signal_(signals.front()), heard_(std::move(heard)) {
    sigemptyset(&watched_);
    for (const int signal_number : signals) sigaddset(&watched_, signal_number);
    // The watching thread starts with every signal blocked; this thread then
    // keeps its own mask and the watched signals besides.
    sigset_t all;
    sigfillset(&all);
    if (const int error = pthread_sigmask(SIG_BLOCK, &all, &previous_mask_); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    // A new thread inherits its creator's mask, so it has to start while everything is blocked.
    thread_ = std::thread([this] { watch(); });
    sigset_t kept = previous_mask_;
    for (const int signal_number : signals) sigaddset(&kept, signal_number);
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

signal_watcher::~signal_watcher() {
    // Set before the wake signal is sent: otherwise the loop could report that signal to the
    // listener and wait again, and the join would hang.
    ending_ = true;
    pthread_kill(thread_.native_handle(), wake_signal_);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void signal_watcher::watch() {
    while (true) {
        int signal_number = 0;
        if (sigwait(&watched_, &signal_number) != 0) continue;
        if (ending_) return;
        heard_(signal_number);
    }
}

}  // namespace velloquin

#include "cli/cancel_on_signals.h"

#include <system_error>

namespace velloquin {

int exit_status_after_signal(int signal_number) { return 128 + signal_number; }

cancel_on_signals::cancel_on_signals(cancel_request& cancel) {
    sigemptyset(&watched_);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        // A signal ignored on entry stays ignored (a shell ignores SIGINT in
        // a program it starts in the background).
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&watched_, signal_number);
        wake_signal_ = signal_number;
    }
    if (wake_signal_ == 0) return;
    if (const int error = pthread_sigmask(SIG_BLOCK, &watched_, &previous_mask_); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    watcher_ = std::thread([this, &cancel] { watch(cancel); });
}

cancel_on_signals::~cancel_on_signals() {
    if (!watcher_.joinable()) return;
    ending_ = true;
    // Wakes the watcher with a signal meant for that thread alone.
    pthread_kill(watcher_.native_handle(), wake_signal_);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void cancel_on_signals::watch(cancel_request& cancel) {
    while (true) {
        int signal_number = 0;
        if (sigwait(&watched_, &signal_number) != 0) continue;
        if (ending_) return;
        // The first signal decides the exit status; the run is already
        // stopping when more come.
        if (!cancel.requested.load()) cancel.request(exit_status_after_signal(signal_number));
    }
}

}  // namespace velloquin

#pragma once
// SIGINT and SIGTERM ask velloquin-cli's run to stop instead of ending the
// process on the spot, so that a request in flight is abandoned, a PDF reader
// child is killed and reaped, and no output file is written.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "cli/cancel_request.h"

namespace velloquin {

// The exit status after signal `signal_number`: 128 + its number (130 for
// SIGINT, 143 for SIGTERM), as a shell reports a program it ends.
int exit_status_after_signal(int signal_number);

// While it lives, SIGINT and SIGTERM are blocked in every thread and a thread
// of its own waits for them (sigwait): the first turns into
// `cancel.request(exit_status_after_signal(...))`. No signal handler runs, so
// nothing has to be async-signal-safe. A signal ignored when it is made
// stays ignored.
// Construct it on the main thread before any other thread starts: threads
// started later inherit the blocked signals. Child processes do not (they
// start with default signal handling and nothing blocked).
class cancel_on_signals {
public:
    explicit cancel_on_signals(cancel_request& cancel);
    ~cancel_on_signals();
    cancel_on_signals(const cancel_on_signals&) = delete;
    cancel_on_signals& operator=(const cancel_on_signals&) = delete;

private:
    void watch(cancel_request& cancel);

    sigset_t watched_{};
    int wake_signal_ = 0;  // one of the watched signals; 0: none watched
    sigset_t previous_mask_{};
    std::atomic<bool> ending_{false};
    std::thread watcher_;
};

}  // namespace velloquin

#pragma once
// SIGINT and SIGTERM ask velloquin-cli's run to stop instead of ending the
// process on the spot, so that a request in flight is abandoned, a PDF reader
// child is killed and reaped, and no output file is written.

#include <optional>

#include "cli/cancel_request.h"
#include "cli/signal_watcher.h"

namespace velloquin {

// The exit status after signal `signal_number`: 128 + its number (130 for
// SIGINT, 143 for SIGTERM), as a shell reports a program it ends.
int exit_status_after_signal(int signal_number);

// While it lives, SIGINT and SIGTERM are heard on a thread of their own
// (cli/signal_watcher.h): the first turns into
// `cancel.request(exit_status_after_signal(...))`. A signal ignored when it
// is made stays ignored.
// Construct it on the main thread before any other thread starts: threads
// started later inherit the blocked signals. Child processes do not (they
// start with default signal handling and nothing blocked).
class cancel_on_signals {
public:
    explicit cancel_on_signals(cancel_request& cancel);

private:
    std::optional<signal_watcher> watcher_;  // none when both signals are ignored
};

}  // namespace velloquin

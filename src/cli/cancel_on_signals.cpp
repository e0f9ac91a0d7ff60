#include "cli/cancel_on_signals.h"

#include <signal.h>

#include <vector>

namespace velloquin {

int exit_status_after_signal(int signal_number) { return 128 + signal_number; }

cancel_on_signals::cancel_on_signals(cancel_request& cancel) {
    std::vector<int> watched;
    for (const int signal_number : {SIGINT, SIGTERM}) {
        // A signal ignored on entry stays ignored (a shell ignores SIGINT in
        // a program it starts in the background).
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        watched.push_back(signal_number);
    }
    if (watched.empty()) return;
    // The first signal decides the exit status; the run is already stopping
    // when more come.
    watcher_.emplace(watched, [&cancel](int signal_number) {
        if (!cancel.requested.load()) cancel.request(exit_status_after_signal(signal_number));
    });
}

}  // namespace velloquin

#pragma once
// A request from outside velloquin-cli's run to stop it, and the exit status
// the program then ends with.

#include <atomic>

namespace velloquin {

struct cancel_request {
    std::atomic<bool> requested{false};  // what the run looks at
    std::atomic<int> exit_status{130};

    // May be called from any thread.
    void request(int status) {
        exit_status.store(status);
        requested.store(true);
    }
};

}  // namespace velloquin

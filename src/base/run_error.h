#pragma once
// The one error type of a summarization run: its message is the single line a
// user sees (file path, HTTP status, the service's own message). It never
// holds the API key.

#include <stdexcept>

namespace velloquin {

struct run_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The run was stopped on the user's request (Esc, closing the window, a
// signal): not a failure to report, only to stop on.
struct run_cancelled : run_error {
    run_cancelled() : run_error("cancelled") {}
};

}  // namespace velloquin

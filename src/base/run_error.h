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

// A failure that every later request to the same service would meet too: the
// key is refused, the model does not exist, the service cannot be reached.
// Whoever has more work for the service stops instead of going on.
struct service_unusable : run_error {
    using run_error::run_error;
};

// The folder an essay goes to takes no file: every essay after it would fail
// there too, after its requests were paid for.
struct output_folder_unusable : run_error {
    using run_error::run_error;
};

}  // namespace velloquin

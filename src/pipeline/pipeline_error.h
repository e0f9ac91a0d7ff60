#pragma once
// The one error type of a summarization run: its message is the single line a
// user sees (file path, HTTP status, the service's own message). It never
// holds the API key.

#include <stdexcept>

namespace velloquin {

struct pipeline_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace velloquin

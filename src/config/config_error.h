#pragma once
// A configuration fault: a missing section or key, or a bad value.

#include <stdexcept>

namespace velloquin {

// The message names the section or key (and the line where one is known),
// never a value.
struct config_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace velloquin

#pragma once
// The window program's standard output and error: whole lines, flushed at
// once, safe to write from the run's threads. Control characters in a line
// are shown escaped, so that one line stays one line.

#include <mutex>
#include <ostream>
#include <string>

namespace velloquin {

struct window_console {
    std::ostream& out;
    std::ostream& err;
    std::mutex mutex;

    void out_line(const std::string& line);
    void err_line(const std::string& line);
    void flush();
};

// "VelloQuin: " before a notice or an error on standard error.
inline constexpr const char* window_program_name = "VelloQuin";

}  // namespace velloquin

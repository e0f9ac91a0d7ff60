#pragma once
// Reading a file the user named, which may be anything: it is opened without
// blocking (a FIFO with no writer must not hold the program) and checked with
// fstat before a byte is read, so that a FIFO, a device or a socket is
// refused, never read.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace velloquin {

struct regular_file_text {
    int error = 0;           // errno of the open, fstat or read that failed; 0 when none did
    mode_t kind = 0;         // the file's type bits (st_mode) once known
    bool too_large = false;  // a regular file of more than the bytes asked for
    std::string bytes;       // the whole file, when none of the above went wrong

    bool regular() const;  // a regular file (false before fstat)
};

// The whole regular file at `path`, of at most `max_bytes`. Never throws for
// the file's sake: the caller words what went wrong.
regular_file_text read_regular_file(const std::string& path, std::size_t max_bytes);

}  // namespace velloquin

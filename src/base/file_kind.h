#pragma once
// What kind of file a path names, in the words a message uses.

#include <sys/types.h>
#include <string>

namespace velloquin {

// "a regular file", "a directory", "a named pipe (FIFO)", "a character
// device", "a block device", "a socket", "a symbolic link", for the file type
// bits of `mode` (st_mode).
std::string file_kind_name(mode_t mode);

}  // namespace velloquin

#pragma once
// Writing a whole buffer to a file descriptor.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace velloquin {

// Writes every byte of `bytes` to `fd` through `write_some` (which behaves
// like ::write), going on after short writes and EINTR. Returns 0, or the
// errno of the failing call (EIO when a call wrote nothing).
using write_call = std::function<ssize_t(int fd, const char* data, std::size_t size)>;
int write_all(int fd, std::string_view bytes, const write_call& write_some);
int write_all(int fd, std::string_view bytes);

}  // namespace velloquin

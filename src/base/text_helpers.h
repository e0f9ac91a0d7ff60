#pragma once
// Small string helpers every part of the program uses, written once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velloquin {

// ASCII letters in lower case; every other byte unchanged.
std::string lower_case(std::string_view text);

// `text` without the ASCII blanks (space, tab, CR, LF, FF, VT) at either end.
std::string_view trimmed(std::string_view text);

// "\"name\"": a path or name as it appears in messages.
std::string in_quotes(std::string_view name);

// A duration as a user reads it: "120 s", "1.5 s", "300 ms".
std::string seconds_text(std::chrono::milliseconds duration);

// The host of an absolute URL ("https://user@[::1]:8080/v1" gives "[::1]");
// empty when there is none.
std::string url_host(std::string_view url);

// Writes every byte of `bytes` to `fd` through `write_some` (which behaves
// like ::write), going on after short writes and EINTR. Returns 0, or the
// errno of the failing call (EIO when a call wrote nothing).
using write_call = std::function<ssize_t(int fd, const char* data, std::size_t size)>;
int write_all(int fd, std::string_view bytes, const write_call& write_some);
int write_all(int fd, std::string_view bytes);

}  // namespace velloquin

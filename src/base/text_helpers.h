#pragma once
// Small string helpers every part of the program uses, written once.

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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

// The code point of the UTF-8 sequence that `text` starts with, and its length
// in bytes; `length` is 0 when `text` is empty or does not start with valid
// UTF-8 (a stray continuation byte, an overlong form, a surrogate, a sequence
// cut short, a value above U+10FFFF).
struct utf8_character {
    char32_t code_point = 0;
    std::size_t length = 0;
};
utf8_character first_utf8_character(std::string_view text);

// `text` made safe to show as one line: control characters (C0, DEL, and C1
// such as U+009B) are written as escapes ("\n", "\r", "\t", "\x1b",
// "\u009b"), bytes that are not UTF-8 as "\xNN"; everything else, the
// backslash included, is unchanged. A file name or a service's message can
// then neither break a line nor steer the terminal.
std::string escaped_for_line(std::string_view text);

// Writes every byte of `bytes` to `fd` through `write_some` (which behaves
// like ::write), going on after short writes and EINTR. Returns 0, or the
// errno of the failing call (EIO when a call wrote nothing).
using write_call = std::function<ssize_t(int fd, const char* data, std::size_t size)>;
int write_all(int fd, std::string_view bytes, const write_call& write_some);
int write_all(int fd, std::string_view bytes);

}  // namespace velloquin

#pragma once
// Small string helpers every part of the program uses, written once: case,
// trimming, quoting, durations, one-line escaping.

#include <chrono>
#include <cstddef>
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

// `text` made safe to show as one line: control characters (C0, DEL, and C1
// such as U+009B) are written as escapes ("\n", "\r", "\t", "\x1b",
// "\u009b"), bytes that are not UTF-8 as "\xNN"; everything else, the
// backslash included, is unchanged. A file name or a service's message can
// then neither break a line nor steer the terminal.
std::string escaped_for_line(std::string_view text);

}  // namespace velloquin

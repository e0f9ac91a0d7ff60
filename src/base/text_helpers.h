#pragma once
// Small string helpers every part of the program uses, written once: case,
// trimming, quoting, durations. Escaping for a terminal is in
// base/terminal_text.h.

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

}  // namespace velloquin

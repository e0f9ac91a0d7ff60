#pragma once
// Reading UTF-8 one character at a time, invalid sequences included.

#include <cstddef>
#include <string_view>

namespace velloquin {

inline constexpr char32_t invalid_utf8 = 0xFFFFFFFF;

struct utf8_character {
    char32_t code_point;  // invalid_utf8 for a malformed sequence
    std::size_t length;   // bytes taken, at least 1
};

// The character at `p` (before `end`): a whole valid sequence, or the
// longest prefix of one that is valid so far, taken as one malformed
// character (as a decoder that replaces errors counts it).
utf8_character decode_utf8(const unsigned char* p, const unsigned char* end);

// The character `text` starts with (`text` not empty).
utf8_character decode_utf8(std::string_view text);

}  // namespace velloquin

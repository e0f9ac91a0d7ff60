#pragma once
// Words, chunks and cleaning. All functions work on UTF-8 text.
//
// A word is a maximal run of characters that are not one of the 29 whitespace
// code points U+0009..U+000D, U+001C..U+001F, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin {

// The chunks of `text`: groups of `max_words` words joined by single spaces;
// the last group may be shorter; no chunk is empty.
std::vector<std::string> split_text_into_chunks(std::string_view text, std::size_t max_words);

std::size_t count_words(std::string_view text);

// Keeps ASCII letters, digits, punctuation, space, \t \n \r \v \f; drops the rest.
std::string clean_text(std::string_view text);

// Number of Unicode code points in UTF-8 `text`.
std::size_t count_code_points(std::string_view text);

// The offset of the first byte of `text` that does not belong to a whole
// valid UTF-8 character (overlong forms, surrogates and code points past
// U+10FFFF are invalid), or npos when all of it is valid.
std::size_t first_invalid_utf8(std::string_view text);

}  // namespace velloquin

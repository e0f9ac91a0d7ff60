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

// The most characters (code points, spaces included) of a chunk made of text
// in scripts written without spaces (see split_text_into_chunks).
inline constexpr std::size_t unspaced_chunk_characters = 6000;

// The chunks of `text`: groups of `max_words` words joined by single spaces;
// the last group may be shorter; no chunk is empty. `max_words` 0: one chunk.
//
// Chinese, Japanese, Thai and the other scripts of is_unspaced_script are
// written without spaces, so a run without whitespace may hold a whole line
// or paragraph. A run holding any of their characters is weighed by its
// characters instead: with its following space it counts as
// (characters + 1) * max_words / unspaced_chunk_characters words, and at
// least as one word. Text made of such runs thus gives chunks of at most
// 6000 characters, while spaced text, and short runs of those scripts in it
// (up to 3 characters at 1400 words), count exactly as words.
//
// A run that does not fit the room left in its chunk starts the next chunk.
// A run that fits no chunk (6000 characters or more) is cut: the chunk takes
// its first characters, as many as its room holds (a character plus a space
// for each 1/6000 of the chunk left), the cut moved back before the base
// character when it would fall before a combining mark; each following chunk
// takes the next 5999 characters the same way, and the last piece counts as
// a run of its own.
std::vector<std::string> split_text_into_chunks(std::string_view text, std::size_t max_words);

std::size_t count_words(std::string_view text);

// What a chunk keeps before it is sent: the letters, marks, digits,
// punctuation, symbols and spaces of every script. Drops control characters
// other than \t \n \v \f \r, format characters (e.g. U+00AD, U+200B),
// private-use, unassigned and surrogate code points, U+FFFD and invalid
// UTF-8. The ligatures U+FB00..U+FB06 become their letters (ff, fi, fl, ffi,
// ffl, st, st). Text of printable ASCII comes back unchanged.
std::string clean_text(std::string_view text);

// The chunks a run sends: `text` split as split_text_into_chunks does, each
// chunk cleaned once by clean_text.
std::vector<std::string> prepare_chunks(std::string_view text, std::size_t max_words);

// Number of Unicode code points in UTF-8 `text`.
std::size_t count_code_points(std::string_view text);

// The offset of the first byte of `text` that does not belong to a whole
// valid UTF-8 character (overlong forms, surrogates and code points past
// U+10FFFF are invalid), or npos when all of it is valid.
std::size_t first_invalid_utf8(std::string_view text);

}  // namespace velloquin

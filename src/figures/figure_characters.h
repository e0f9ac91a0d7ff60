#pragma once
// The characters around a figure: letters, blanks, superscript digits, read
// from UTF-8 text forwards and backwards.

#include <cstddef>
#include <string_view>

namespace velloquin {

struct text_character {
    char32_t code_point = 0;
    std::size_t length = 0;  // bytes; 0 at either end of the text
};

// The character at byte `pos`; a malformed sequence is one U+FFFD.
text_character character_at(std::string_view text, std::size_t pos);

// The character that ends just before byte `pos`.
text_character character_before(std::string_view text, std::size_t pos);

// Letters of any script (a word goes on through them); ASCII digits are not letters.
bool is_letter(char32_t c);
bool is_word_character(char32_t c);  // a letter, an ASCII digit or '_'
constexpr bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Spaces of any width, tabs and line ends.
bool is_blank(char32_t c);
// Spaces that group the digits of a number: thin, narrow no-break, no-break, figure space.
bool is_group_space(char32_t c);
// The dashes and minus signs written before a negative number.
bool is_minus(char32_t c);
// 0-9 for the superscript digits ⁰ ¹ ² ³ ⁴ ... ⁹, -1 otherwise.
int superscript_digit(char32_t c);

// `pos` moved past at most `most` blank characters.
std::size_t after_blanks(std::string_view text, std::size_t pos, int most);
// How many of the bytes from `pos` on are ASCII digits.
std::size_t digit_run(std::string_view text, std::size_t pos);
// Whether `text` holds `word` (ASCII, any case) at `pos`, not followed by a letter.
bool word_at(std::string_view text, std::size_t pos, std::string_view word);

}  // namespace velloquin

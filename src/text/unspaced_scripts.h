#pragma once
// Scripts written without spaces between words.

namespace velloquin {

// True for a character of a script whose text runs on without spaces
// between words: Chinese and Japanese (CJK ideographs and their
// extensions, radicals, kana, bopomofo, CJK symbols and punctuation,
// full-width and half-width forms), Thai, Lao, Tibetan, Myanmar, Khmer and
// Yi. Korean is written with spaces and is not among them.
bool is_unspaced_script(char32_t code_point);

}  // namespace velloquin

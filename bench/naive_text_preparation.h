#pragma once
// The baseline for the text benchmarks: words, chunks and cleaning done the
// straightforward way, one decoded character at a time. Each code point is
// looked up in a std::set of the 29 whitespace (or the 100 printable ASCII)
// code points or the Unicode table of what cleaning drops, and every word is
// built as a string of its own. Same results as the program's functions on
// valid UTF-8 whose runs of scripts written without spaces are at most 3
// characters long (the sample text's): the naive chunks count words only.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin::bench {

std::vector<std::string> naive_split_text_into_chunks(std::string_view text, std::size_t max_words);
std::size_t naive_count_words(std::string_view text);
std::string naive_clean_text(std::string_view text);

}  // namespace velloquin::bench

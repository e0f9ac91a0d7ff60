#pragma once
// A reproducible stand-in for the text of a long paper, for the text benchmarks.

#include <cstddef>
#include <string>

namespace velloquin::bench {

// About `size` bytes of UTF-8 text: mostly ASCII words, numbers and
// punctuation, with some multibyte words (2, 3 and 4 bytes per character)
// and assorted whitespace between words: runs of blanks, line feeds, tabs,
// CR LF, form feeds, no-break, thin and ideographic spaces. The same `seed`
// gives the same text on every platform.
std::string make_sample_text(std::size_t size, unsigned seed = 1);

}  // namespace velloquin::bench

#pragma once
// Writes small, valid PDF files for tests, with known text on each page.

#include <string>
#include <vector>

namespace velloquin::testing {

// The bytes of a PDF with one page per element of `pages`; each page shows
// its text (printable ASCII; a line feed starts a new line) in Helvetica,
// wrapped into lines by the maker, the font made smaller until all of it fits
// the page. Throws std::invalid_argument for other characters. An empty or
// blank string makes a page without any text.
std::string make_pdf(const std::vector<std::string>& pages);

// make_pdf written to `path`.
void write_pdf(const std::string& path, const std::vector<std::string>& pages);

// `count` words "w1 w2 ..." (or with another prefix), handy for chunk tests.
std::string numbered_words(std::size_t count, const std::string& prefix = "w");

}  // namespace velloquin::testing

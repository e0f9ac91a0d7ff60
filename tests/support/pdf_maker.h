#pragma once
// Writes small, valid PDF files for tests, with known text on each page.

#include <string>
#include <variant>
#include <vector>

namespace velloquin::testing {

// The bytes of a PDF with one page per element of `pages`; each page shows
// its text (UTF-8; a line feed starts a new line) in Helvetica, wrapped into
// lines by the maker, the font made smaller until all of it fits the page.
// Characters outside ASCII (at most 128 different ones) are shown with
// Helvetica's glyphs for other codes, but a reader extracts them as they are
// through the font's ToUnicode map. Throws std::invalid_argument for control
// characters other than tab and line feed, and for invalid UTF-8. An empty
// or blank string makes a page without any text.
std::string make_pdf(const std::vector<std::string>& pages);

// A page with no text layer: an 8-bit grey image over the whole page, as a
// scanner makes it.
struct scanned_page {
    int width = 0;  // pixels, as the image says (may be hostile)
    int height = 0;
    std::string pixels;       // rows from the top, stored Flate-compressed as given
    double page_width = 612;  // points
    double page_height = 792;
};

// A page showing text (as make_pdf does) or a scanned page.
using pdf_page = std::variant<std::string, scanned_page>;

// make_pdf with scanned pages among the text pages.
std::string make_mixed_pdf(const std::vector<pdf_page>& pages);

// make_pdf written to `path`.
void write_pdf(const std::string& path, const std::vector<std::string>& pages);

// `count` words "w1 w2 ..." (or with another prefix), handy for chunk tests.
std::string numbered_words(std::size_t count, const std::string& prefix = "w");

}  // namespace velloquin::testing

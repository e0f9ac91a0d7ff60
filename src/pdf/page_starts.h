#pragma once
// Where each page of a paper's text starts, and the pages it gives back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_text.h"

namespace velloquin {

// The text of each page, page 1 first, as views into `pdf.text`; the whole
// text as one page when the pages are not known apart.
std::vector<std::string_view> page_texts(const pdf_text_result& pdf);

// "0,1520,3311": the page starts as the reader's frame and the journal keep them.
std::string page_starts_text(const std::vector<std::size_t>& starts);

// The page starts written in `text`: `pages` ascending offsets, the first 0,
// none past `text_size`; nullopt when `text` is not that.
std::optional<std::vector<std::size_t>> page_starts_from_text(std::string_view text, int pages, std::size_t text_size);

}  // namespace velloquin

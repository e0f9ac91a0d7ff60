/*
 * Cuts a paper's joined text into one view per page; the views point into the caller's result,
 * which must outlive them.
 */
#include <algorithm>

#include "pdf/pdf_text.h"

namespace velloquin {

std::vector<std::string_view> page_texts(const pdf_text_result& pdf) {
    const std::string_view text = pdf.text;
    if (pdf.page_starts.empty()) return {text};
    std::vector<std::string_view> pages;
    pages.reserve(pdf.page_starts.size());
    for (std::size_t i = 0; i < pdf.page_starts.size(); ++i) {
        // For "ab cd" with starts 0 and 3 the pages are [0, 2) and [3, 5); a start past the end
        // gives an empty view.
        const std::size_t start = std::min(pdf.page_starts[i], text.size());
        // The next page starts after the space that joins the two.
        const std::size_t end = i + 1 < pdf.page_starts.size()
                                    ? std::clamp(pdf.page_starts[i + 1], start + 1, text.size() + 1) - 1
                                    : text.size();
        pages.push_back(text.substr(start, end - start));
    }
    return pages;
}

}  // namespace velloquin

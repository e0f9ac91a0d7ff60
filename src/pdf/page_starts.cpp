/*
 * Splits extracted text into pages by their start offsets, and turns those offsets into
 * comma-separated text and back. Reading back checks the offsets against the page count and text
 * size, so a list that does not fit is refused whole.
 */
#include "pdf/page_starts.h"

#include <algorithm>

#include "base/whole_number.h"

namespace velloquin {

std::vector<std::string_view> page_texts(const pdf_text_result& pdf) {
    const std::string_view text = pdf.text;
    if (pdf.page_starts.empty()) return {text};
    std::vector<std::string_view> pages;
    pages.reserve(pdf.page_starts.size());
    for (std::size_t i = 0; i < pdf.page_starts.size(); ++i) {
        // For "ab cd" with starts 0 and 3, the first page ends at 3 - 1 = 2, giving "ab" and "cd".
        // The clamps keep each end between its start and the text's size, even for offsets out of
        // order.
        const std::size_t start = std::min(pdf.page_starts[i], text.size());
        // The next page starts after the space that joins the two.
        const std::size_t end = i + 1 < pdf.page_starts.size()
                                    ? std::clamp(pdf.page_starts[i + 1], start + 1, text.size() + 1) - 1
                                    : text.size();
        pages.push_back(text.substr(start, end - start));
    }
    return pages;
}

std::string page_starts_text(const std::vector<std::size_t>& starts) {
    std::string text;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(starts[i]);
    }
    return text;
}

std::optional<std::vector<std::size_t>> page_starts_from_text(std::string_view text, int pages, std::size_t text_size) {
    std::vector<std::size_t> starts;
    while (!text.empty()) {
        const std::string_view field = text.substr(0, text.find(','));
        const std::optional<std::size_t> read = number_in<std::size_t>(field);
        if (!read) return std::nullopt;
        const std::size_t start = *read;
        // The first start must be 0 and later ones may repeat but not fall.
        if (start > text_size || (starts.empty() ? start != 0 : start < starts.back())) return std::nullopt;
        starts.push_back(start);
        if (field.size() == text.size()) break;
        text.remove_prefix(field.size() + 1);
        if (text.empty()) return std::nullopt;  // a trailing comma
    }
    // Empty text passes only for 0 pages.
    if (pages < 0 || starts.size() != static_cast<std::size_t>(pages)) return std::nullopt;
    return starts;
}

}  // namespace velloquin

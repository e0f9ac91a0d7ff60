/*
 * Gathers the figures of all pages into one list sorted by magnitude and answers look-ups from it.
 * A look-up finds by binary search the first figure in the span of values that round to the one
 * asked for, then walks to the span's end, testing sign and form on the way.
 */
#include "figures/paper_figures.h"

#include <algorithm>

#include "figures/figure_finding.h"
#include "figures/page_columns.h"

namespace velloquin {

paper_figures::paper_figures(std::span<const std::string_view> pages) {
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const auto page = static_cast<std::uint32_t>(index + 1);
        add_page(pages[index], page, false);
        // A page with columns side by side is read down its columns as well,
        // for the figures a column's line break splits.
        if (const std::string columns = columns_read_down(pages[index]); !columns.empty())
            add_page(columns, page, true);
    }
    // The binary search in pages_stating depends on this order, so figures added later would need
    // a new sort.
    std::sort(figures_.begin(), figures_.end(),
              [](const indexed_figure& a, const indexed_figure& b) { return a.magnitude < b.magnitude; });
}

void paper_figures::add_page(std::string_view text, std::uint32_t page, bool across_lines_only) {
    for (const written_figure& figure : find_figures(text, figure_reading::paper)) {
        // The first pass already entered the figures that stand within one line; taking them again
        // would only add duplicates.
        if (across_lines_only && text.substr(figure.begin, figure.end - figure.begin).find('\n') == text.npos) continue;
        const auto add = [&](const stated_value& value) {
            figures_.push_back({value.magnitude, page, value.sign == sign_mark::minus, value.percent});
        };
        add(figure.value);
        // Each end is entered by itself, so both 12 and 15 of "12–15" can be looked up.
        if (figure.range_end) add(*figure.range_end);
    }
}

std::vector<int> paper_figures::pages_stating(const stated_value& value, stated_as form) const {
    const value_span span = rounding_span(value);
    auto it = std::lower_bound(figures_.begin(), figures_.end(), span.lowest,
                               [](const indexed_figure& f, double lowest) { return f.magnitude < lowest; });
    std::vector<int> pages;
    for (; it != figures_.end() && it->magnitude <= span.highest; ++it) {
        // A zero has no sign to compare, so it also passes for a negative value.
        if (value.sign == sign_mark::minus && !it->negative && it->magnitude != 0) continue;
        if (form == stated_as::percentage && !it->percent) continue;
        if (form == stated_as::plain_fraction && (it->percent || it->magnitude > 1)) continue;
        pages.push_back(static_cast<int>(it->page));
    }
    // The matches come in order of magnitude, and unique removes only neighbouring repeats, so the
    // pages are sorted first.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

}  // namespace velloquin

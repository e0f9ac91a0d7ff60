#pragma once
// The figures of a paper, read once and sorted by size, so that each figure
// of an essay is looked up in a few steps instead of searching the text.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "figures/stated_value.h"

namespace velloquin {

// Which of the paper's figures a look-up takes.
enum class stated_as : unsigned char {
    anything,        // with or without a percent sign
    percentage,      // with "%", "percent" or "per cent"
    plain_fraction,  // without, and at most 1
};

class paper_figures {
public:
    paper_figures() = default;
    // `pages` holds the paper's text page by page: page 1 first.
    explicit paper_figures(std::span<const std::string_view> pages);

    // The pages (1-based, ascending, each once) stating a value that rounds to
    // `value` at its place. An essay's negative value needs a negative one in
    // the paper; an unsigned or positive one takes either sign (a fall "of
    // 3.1" for the paper's −3.1), ± any.
    std::vector<int> pages_stating(const stated_value& value, stated_as form = stated_as::anything) const;

    std::size_t size() const { return figures_.size(); }

private:
    struct indexed_figure {
        double magnitude;
        std::uint32_t page;
        bool negative;
        bool percent;
    };
    std::vector<indexed_figure> figures_;  // by magnitude

    // The figures of `text` as on `page`; with across_lines_only, only those
    // a line break runs through.
    void add_page(std::string_view text, std::uint32_t page, bool across_lines_only);
};

}  // namespace velloquin

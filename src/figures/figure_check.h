#pragma once
// Every figure of an essay looked for in the paper it summarizes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "figures/paper_figures.h"

namespace velloquin {

enum class figure_status : unsigned char {
    found,      // the paper states it at the essay's precision
    converted,  // the paper states it only as a fraction where the essay gives a percentage, or the reverse
    not_found,  // the paper does not state it (it may still be derived from what it states)
};

struct checked_figure {
    std::string text;       // as the essay writes it: "12.5%", "1.2 million", "p < .001"
    std::size_t begin = 0;  // byte offsets in the essay
    std::size_t end = 0;
    figure_status status = figure_status::not_found;
    std::vector<int> pages;  // 1-based, ascending; empty when not found
};

// The figures of `essay`, in its order, each with what the paper says of it.
// A range is found when both its ends are.
std::vector<checked_figure> check_figures(std::string_view essay, const paper_figures& paper);

}  // namespace velloquin

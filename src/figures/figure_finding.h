#pragma once
// The figures a text states: numbers written with digits, with what makes
// them that number (sign, thousands separators, decimals, percent, exponent,
// multiplier word), ranges as one figure, p-values with their "p <".
//
// Not figures: digits inside a word or name (GPT-4, COVID-19, L2, H2O, v1.2),
// numbers after a label (Table 3, Fig. 2, Section 4, Eq. (12), pp. 12-15, §4),
// reference lists ([12], [3, 12-15]), dotted numbers (1.2.3), ordinals (2nd),
// times and ratios (10:30), slashed numbers (3/4, 12/05/2020), dates
// (2020-05-12), and in an essay bare one-digit counts (3 groups) and bare
// years (1800 to 2099 without separator, unless after a comparison sign:
// "n = 2019" is a count).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "figures/stated_value.h"

namespace velloquin {

struct written_figure {
    std::size_t begin = 0;  // byte offsets of "−3.1", "12–15%", "p < .001" in the text
    std::size_t end = 0;
    stated_value value;                     // the figure, or the first end of a range
    std::optional<stated_value> range_end;  // the second end of a range
    bool p_value = false;
};

enum class figure_reading {
    // What a reader of the essay counts as its figures.
    essay,
    // Everything the paper may be quoted for: also bare one-digit numbers and
    // years, and the joined reading of a number a line break or a plain
    // space may have split ("1,204,\n331", "12.\n5", "1 204 331"), beside the
    // separate ones.
    paper,
};

// The figures of `text` (UTF-8) in text order.
std::vector<written_figure> find_figures(std::string_view text, figure_reading reading = figure_reading::essay);

}  // namespace velloquin

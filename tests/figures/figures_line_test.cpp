// The line that reports an essay's figures, read exactly by users and scripts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/figures_line.h"

namespace velloquin {
namespace {

// Offsets and pages are left at zero and empty, because the expected lines contain only counts and
// figure texts.
checked_figure figure(const char* text, figure_status status) { return {text, 0, 0, status, {}}; }

TEST(figures_line, says_how_many_the_paper_states_and_which_it_does_not) {
    using enum figure_status;
    // Fourteen found, plus one not found put in at index 3 and one at the end, make sixteen.
    // Turning the first into a converted one leaves the count at 14, so converted counts as found.
    // The two missing figures are named in list order.
    std::vector<checked_figure> sixteen(14, figure("12", found));
    sixteen.insert(sixteen.begin() + 3, figure("37.2%", not_found));
    sixteen.push_back(figure("1,204", not_found));
    sixteen[0].status = converted;
    struct line_case {
        std::vector<checked_figure> figures;
        const char* line;
    };
    const std::vector<line_case> cases = {
        {sixteen, "figures: 14 of 16 found in the paper; not found: 37.2%, 1,204"},
        {std::vector<checked_figure>(16, figure("12", found)), "figures: 16 of 16 found in the paper"},
        {{}, "figures: none in the essay"},
        {{figure("3\u202F000", not_found)}, "figures: 0 of 1 found in the paper; not found: 3\u202F000"},
    };
    for (const auto& c : cases) EXPECT_EQ(figures_line(c.figures), c.line);
}

}  // namespace
}  // namespace velloquin

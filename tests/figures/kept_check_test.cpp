// An essay's check as the journal keeps it, read back against its essay.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/kept_check.h"

namespace velloquin {
namespace {

// The kept text holds offsets, status and pages but not the figure's own text, which is cut from
// the essay again on reading; the essay must therefore be the same one.
TEST(kept_check, gives_back_each_figure_of_its_essay) {
    const std::string essay = "Of 1,204 patients, 37.2% improved (p < .001).";
    const std::vector<checked_figure> check = {{"1,204", 3, 8, figure_status::found, {2, 7}},
                                               {"37.2%", 19, 24, figure_status::not_found, {}},
                                               {"p < .001", 35, 43, figure_status::converted, {12}}};
    const std::string kept = kept_check_text(check);
    EXPECT_EQ(kept, "3 8 found 2,7\n19 24 not-found -\n35 43 converted 12\n");
    const auto back = check_from_kept_text(kept, essay);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), check.size());
    for (std::size_t i = 0; i < check.size(); ++i) {
        EXPECT_EQ((*back)[i].text, check[i].text);
        EXPECT_EQ((*back)[i].status, check[i].status);
        EXPECT_EQ((*back)[i].pages, check[i].pages);
    }
    // An empty text is a valid check with no figures, distinct from the empty optional for a text
    // that does not fit.
    EXPECT_EQ(check_from_kept_text("", essay)->size(), 0u) << "an essay without figures";
}

// One fault per text: no final newline, an end past the essay, begin after end, an unknown status,
// falling page numbers, page 0, a missing field, an extra field, a begin that is no number.
TEST(kept_check, that_does_not_fit_its_essay_is_none) {
    for (const char* kept : {"3 8 found 2,7", "3 99 found -\n", "8 3 found -\n", "3 8 wrong -\n", "3 8 found 7,2\n",
                             "3 8 found 0\n", "3 8 found\n", "3 8 found - extra\n", "x 8 found -\n"}) {
        EXPECT_FALSE(check_from_kept_text(kept, "Of 1,204 patients").has_value()) << kept;
    }
}

}  // namespace
}  // namespace velloquin

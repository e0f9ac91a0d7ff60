// An essay's figures held against a paper's pages: found at the essay's
// precision, converted between fractions and percentages, or not found, and
// the pages they are on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/figure_check.h"
#include "figures/page_columns.h"

namespace velloquin {
namespace {

// The vector may be a temporary, but in the parameterized cases its views point at string
// literals, which last as long as the program.
paper_figures index_of(const std::vector<std::string_view>& pages) { return paper_figures(pages); }

struct match_case {
    const char* paper;  // one page
    const char* essay;  // one figure
    figure_status status;
};

// GoogleTest prints a failing parameter with this operator; without it the struct would show as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const match_case& c) {
    return out << "paper \"" << c.paper << "\", essay \"" << c.essay << "\"";
}

class essay_figure_against_paper : public testing::TestWithParam<match_case> {};

// With one figure in the essay and one page in the paper, the expected pages follow from the
// status: page 1, counted from one, for a found or a converted figure, and no page for one not
// found.
TEST_P(essay_figure_against_paper, is_found_at_the_essays_precision) {
    const match_case& c = GetParam();
    const auto checked = check_figures(c.essay, index_of({c.paper}));
    // Stops the test here on a wrong count, since the lines below read the first element.
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].status, c.status);
    EXPECT_EQ(checked[0].pages, c.status == figure_status::not_found ? std::vector<int>{} : std::vector<int>{1});
}

constexpr auto found = figure_status::found;
constexpr auto converted = figure_status::converted;
constexpr auto not_found = figure_status::not_found;

INSTANTIATE_TEST_SUITE_P(
    same_value, essay_figure_against_paper,
    testing::Values(
        // rounded by the essay, written differently by the essay
        match_case{"a rate of 12.47 % overall", "12.5%", found}, match_case{"a rate of 12.5 percent", "12.5%", found},
        match_case{"a rate of 12.50%", "12.5%", found}, match_case{"a rate of 12.5 per cent", "12.5 percent", found},
        match_case{"1,204,331 records", "1.2 million", found}, match_case{"1,204,331 records", "1.20 million", found},
        match_case{"1\u2009204\u2009331 records", "1,204,331", found},
        match_case{"1.2 million records", "1,200,000", found}, match_case{"alpha = .05", "0.05", found},
        match_case{"alpha = 0.05", ".05", found}, match_case{"a change of -3.1", "\u22123.1", found},
        match_case{"a change of \u22123.1", "-3.1", found}, match_case{"fell by 3.1 points", "3.1", found},
        match_case{"a change of \u22123.1", "3.1", found}, match_case{"SD 1.2", "\u00B11.2", found},
        match_case{"12.45 on average", "12.5", found}, match_case{"12.45 on average", "12.4", found},
        match_case{"0.0000123", "1.2 \u00D7 10\u207B\u2075", found}, match_case{"1.2e-5", "1.2 \u00D7 10^-5", found},
        match_case{"1.2 \u00D7 10\u22125", "1.2e-5", found}, match_case{"10k steps", "10,000", found},
        match_case{"(p<0.001)", "p < .001", found}, match_case{"12.5 13.2 14.1", "13.2%", found},
        match_case{"weeks 12\u201315 of", "12 to 15", found}, match_case{"12 and later 15", "12\u201315", found},
        match_case{"12% to 15%", "12\u201315%", found}));

// Conversion needs a percent sign on exactly one side: 0.1247 is 12.47%, which rounds to 12.5%,
// while 0.125% against 12.5% and 12.5 against 0.125 stay not found. One converted end is enough to
// make a whole range converted, as with 0.12 and 15% for 12–15%.
INSTANTIATE_TEST_SUITE_P(fraction_and_percentage, essay_figure_against_paper,
                         testing::Values(match_case{"a share of 0.125", "12.5%", converted},
                                         match_case{"a share of 0.1247", "12.5%", converted},
                                         match_case{"a share of 12.5%", "0.125", converted},
                                         match_case{"a share of 12.47%", "0.125", converted},
                                         match_case{"between 0.12 and 15%", "12\u201315%", converted},
                                         match_case{"a share of 0.13", "12.5%",
                                                    not_found},  // the paper is less precise
                                         match_case{"a share of 0.125%", "12.5%", not_found},
                                         match_case{"a score of 12.5", "0.125", not_found}));

// Near misses, with a few matches beside them to mark the border. The essay's 100 is precise to
// tens, so 104 rounds to it but 112 gives 110. A minus in the essay needs one in the paper, the
// opposite of the unsigned case above. Numbers in names, labels and citations support nothing, and
// 1,204 is not found inside 1,204,331.
INSTANTIATE_TEST_SUITE_P(
    other_values, essay_figure_against_paper,
    testing::Values(
        match_case{"1,204,331 records", "1,204", not_found},
        match_case{"a rate of 12.47 %", "12.47", found},  // checked: the paper's 12.47 % stays found
        match_case{"a rate of 12.5%", "12.47%", not_found}, match_case{"a rate of 12.44%", "12.5%", not_found},
        match_case{"a rate of 3.1", "\u22123.1", not_found}, match_case{"GPT-4 and COVID-19", "4.0", not_found},
        match_case{"see Table 12 and Section 12", "12%", not_found},
        match_case{"as in [37] and [12, 37]", "37", not_found}, match_case{"12 only", "12\u201315", not_found},
        match_case{"1.2e-5", "1.2 \u00D7 10\u207B\u2076", not_found}, match_case{"1,204 patients", "1,200", found},
        match_case{"104 patients", "100", found}, match_case{"112 patients", "100", not_found},
        match_case{"1,200 patients", "1,204", not_found},
        match_case{"a total of 1,204,\n331 records", "1,204,331", found},
        match_case{"a rate of 12.\n5%", "12.5", found}));

// Pages that state the figure as written keep converted ones off the list: 37.2% is on pages 1, 3
// and 4, and the 0.372 of page 5 is left out. In the same way 0.3720 lists page 5 alone, though
// the percentages elsewhere would convert to it.
TEST(figure_pages, are_the_pages_stating_the_value_in_order) {
    const std::vector<std::string_view> pages = {"Intro: 37.2% of users", "nothing here", "Table 2\n12.5 37.2\n",
                                                 "again 37.20%", "0.372 of them"};
    const auto checked = check_figures("37.2% and 12.5 and 0.3720 and 99.9%", paper_figures(pages));
    ASSERT_EQ(checked.size(), 4u);
    EXPECT_EQ(checked[0].pages, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(checked[1].pages, (std::vector<int>{3}));
    EXPECT_EQ(checked[2].status, found);
    EXPECT_EQ(checked[2].pages, (std::vector<int>{5}));
    EXPECT_EQ(checked[3].status, not_found);
    EXPECT_TRUE(checked[3].pages.empty());
}

// Page 3 has both 12 and 15, so pages 1, 2 and 4, with one end each, are dropped for the first
// range. No page has both 15 and 18, so the second range falls back to the pages with either end:
// 2 and 3 for 15, and 4 for 18.
TEST(figure_pages, of_a_range_are_those_stating_both_ends_when_one_does) {
    const std::vector<std::string_view> pages = {"12 here", "15 here", "12 and 15", "12\u201318"};
    const auto checked = check_figures("12\u201315 and 15\u201318", paper_figures(pages));
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].pages, (std::vector<int>{3}));
    EXPECT_EQ(checked[1].pages, (std::vector<int>{2, 3, 4}));
}

// Three figures come back, not five: the 4 of GPT-4 belongs to a name, and the 3 before points is
// a bare small count.
TEST(figure_check, keeps_the_essays_text_and_offsets_of_every_figure) {
    const std::string essay = "Of 1,204 patients, 37.2% improved (p < .001); GPT-4 scored 3 points more.";
    const auto checked = check_figures(essay, paper_figures(std::vector<std::string_view>{"1,204 and p<0.001"}));
    ASSERT_EQ(checked.size(), 3u);
    const std::vector<std::string> texts = {"1,204", "37.2%", "p < .001"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(checked[i].text, texts[i]);
        // The range is half open: end is one past the figure's last byte.
        EXPECT_EQ(essay.substr(checked[i].begin, checked[i].end - checked[i].begin), texts[i]);
    }
    EXPECT_EQ(checked[1].status, not_found);
}

// A default-constructed index stands for a paper without pages; the essay's figures must still be
// listed, as not found.
TEST(figure_check, of_an_empty_paper_finds_nothing) {
    const auto checked = check_figures("12.5% of 1,204", paper_figures());
    ASSERT_EQ(checked.size(), 2u);
    for (const auto& f : checked) EXPECT_EQ(f.status, not_found);
}

}  // namespace
}  // namespace velloquin

namespace velloquin {
namespace {

// Lines of two columns side by side, as a layout-keeping extraction gives them.
std::string side_by_side(const std::vector<std::string>& left, const std::vector<std::string>& right) {
    std::string page;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Pads the left cell to 48 characters so that the right column starts at the same place on
        // each line. A left cell must not be longer than 48, because the unsigned subtraction
        // would wrap to a huge length. Right cells beyond the number of left ones are dropped.
        page += left[i] + std::string(48 - left[i].size(), ' ') + (i < right.size() ? right[i] : "") + "\n";
    }
    return page;
}

// Each of the four figures is broken at a line end inside its own column, such as 3.45 before
// billion on the left and 1,204, before 331 on the right. Read straight across the page, the other
// column's words would come between the halves.
TEST(side_by_side_columns, keep_figures_their_line_breaks_split_whole) {
    const std::string page = side_by_side(
        {"the cost of the whole programme came to 3.45", "billion over the decade, and the rate was", "12.47",
         "percent among the treated, and some further", "words to fill the left column of the page"},
        {"in the right column the total was 1,204,", "331 records of which a share of 1.2 \u00D7",
         "10\u22125 was lost, a figure also found in", "earlier reports of the same kind of study", "too"});
    const auto checked = check_figures("3.45 billion, 12.47%, 1,204,331 and 1.2 \u00D7 10\u207B\u2075",
                                       paper_figures(std::vector<std::string_view>{page}));
    ASSERT_EQ(checked.size(), 4u);
    for (const auto& f : checked) EXPECT_EQ(f.status, found) << f.text;
}

// Two real columns come out as the whole left one followed by the whole right one. An empty result
// means the page is not taken as columns.
TEST(side_by_side_columns, are_read_down_and_not_made_of_a_table_in_one_column_text) {
    EXPECT_EQ(columns_read_down(side_by_side({"a1", "a2", "a3", "a4"}, {"b1", "b2", "b3", "b4"})),
              "a1\na2\na3\na4\nb1\nb2\nb3\nb4\n");
    std::string one_column;
    // Twenty lines of prose outweigh the three table rows below, whose aligned gaps alone must not
    // split the page.
    for (int line = 0; line < 20; ++line) one_column += "words of running text in one column\n";
    one_column += "Method    Acc     N\nA         87.45   1,204\nB         91.02   2,345\n";
    EXPECT_EQ(columns_read_down(one_column), "");
}

}  // namespace
}  // namespace velloquin

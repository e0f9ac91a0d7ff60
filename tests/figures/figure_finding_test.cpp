// Which parts of a text are figures, where they are, and what value they state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/figure_finding.h"

namespace velloquin {
namespace {

// Cuts the figures out of the text by their byte offsets, so a wrong begin or end shows up as a
// wrong string.
std::vector<std::string> figure_texts(std::string_view text, figure_reading reading = figure_reading::essay) {
    std::vector<std::string> texts;
    for (const written_figure& figure : find_figures(text, reading))
        texts.emplace_back(text.substr(figure.begin, figure.end - figure.begin));
    return texts;
}

struct forms_case {
    const char* text;
    // Expected figures in text order; an empty list means that the text has none.
    std::vector<std::string> figures;
};

class essay_figures : public testing::TestWithParam<forms_case> {};

TEST_P(essay_figures, are_taken_whole_with_what_makes_them_that_number) {
    EXPECT_EQ(figure_texts(GetParam().text), GetParam().figures) << GetParam().text;
}

// Some cases also fix where a form ends. A thousands comma needs one to three digits before it and
// three after, so 12,34 and 1234,567 fall apart into two figures. Without an exponent, 3 x 10 is
// no scientific form, and its 3 is then dropped as a small count. A sign or a percent keeps a
// single digit, as in -7 and 5%. A range needs one end that counts by itself: 2 to 12 stays, 3 to
// 5 goes.
INSTANTIATE_TEST_SUITE_P(
    written_forms, essay_figures,
    testing::Values(
        // signs: hyphen, U+2212, en dash, plus, ± with and without a space
        forms_case{"a change of -3.1 points", {"-3.1"}}, forms_case{"a change of \u22123.1 points", {"\u22123.1"}},
        forms_case{"fell (\u20133.1) overall", {"\u20133.1"}}, forms_case{"rose by +4.2%", {"+4.2%"}},
        forms_case{"12.3 \u00B1 1.2 and 12.3\u00B10.4", {"12.3", "\u00B1 1.2", "12.3", "\u00B10.4"}},
        forms_case{"a mean of -7 points", {"-7"}},
        // thousands separators: comma, thin, narrow no-break and no-break spaces
        forms_case{"1,204,331 patients", {"1,204,331"}},
        forms_case{"1\u2009204\u2009331 and 12\u202F500 and 3\u00A0000",
                   {"1\u2009204\u2009331", "12\u202F500", "3\u00A0000"}},
        forms_case{"in 2019, 120 patients and 12,34 and 1234,567", {"120", "12", "34", "1234", "567"}},
        // decimals, with and without the leading zero
        forms_case{"alpha of .05 or 0.05, and 3.0", {".05", "0.05", "3.0"}},
        // percentages
        forms_case{"12.5%, 12.47 %, 12.5 percent and 12.5 per cent",
                   {"12.5%", "12.47 %", "12.5 percent", "12.5 per cent"}},
        forms_case{"5% of 3 groups, 12.5 percentage points", {"5%", "12.5"}},
        // scientific forms
        forms_case{"1.2e-5, 3E+04 and 1.2e\u22125", {"1.2e-5", "3E+04", "1.2e\u22125"}},
        forms_case{"1.2 \u00D7 10^-5, 1.2\u00D710^{-5} and 1.2 x 10^5",
                   {"1.2 \u00D7 10^-5", "1.2\u00D710^{-5}", "1.2 x 10^5"}},
        forms_case{"1.2 \u00D7 10\u207B\u2075 and 10\u207B\u2075 alone",
                   {"1.2 \u00D7 10\u207B\u2075", "10\u207B\u2075"}},
        forms_case{"a 3 x 10 grid", {"10"}},
        // multiplier words and letters
        forms_case{"1.2 million users, 3 billion tokens, 12 thousand", {"1.2 million", "3 billion", "12 thousand"}},
        forms_case{"a 175B model and 10k steps", {"175B", "10k"}}, forms_case{"$4.5 millions spent", {"4.5 millions"}},
        // both ends of a range
        forms_case{"12\u201315 weeks, 12 to 15 weeks, 12-15 weeks", {"12\u201315", "12 to 15", "12-15"}},
        forms_case{"12\u201315% and 12% to 15% and 1.2\u20131.5 million",
                   {"12\u201315%", "12% to 15%", "1.2\u20131.5 million"}},
        forms_case{"from 2 to 12 and 3 to 5 times", {"2 to 12"}}, forms_case{"from -5 to -3", {"-5 to -3"}},
        // p-values
        forms_case{"(p < .001), p=0.03, P \u2264 0.05, p<1e-5", {"p < .001", "p=0.03", "P \u2264 0.05", "p<1e-5"}},
        // units attached, durations
        forms_case{"100ms latency, a 12-month follow-up, 2.5x faster", {"100", "12", "2.5"}},
        // a count after a comparison sign is a figure even when it looks like a year
        forms_case{"n = 2019 and N=1850", {"2019", "1850"}}));

// Digits that name, number or date something are left out of an essay's figures, and so are bare
// single digits. In the last case the 12 goes because it follows the word study, while 0.87 in the
// same sentence stays.
INSTANTIATE_TEST_SUITE_P(
    not_figures, essay_figures,
    testing::Values(forms_case{"GPT-4, COVID-19, SARS-CoV-2, L2, H2O and ResNet-50", {}},
                    forms_case{"Table 3, Figure 12, Section 4.2, Fig. 2, Tables 12\u201314, Eq. (12)", {}},
                    forms_case{"see pp. 123\u2013145, p. 17 and \u00A74", {}},
                    forms_case{"as shown [12], [3, 12\u201315] and [4;27]", {}},
                    forms_case{"3 groups, 0 errors and 9 sites", {}},
                    forms_case{"in 2019, over 2019\u20132021, in the 1990s", {}},
                    forms_case{"version 1.2.3, the 2nd and 21st runs, at 10:30, 3/4 and 12/05/2020, on 2020-05-12", {}},
                    forms_case{"doi:10.1038/nature12345 and arXiv:2101.01234 and #12", {}},
                    forms_case{"R\u00B2 of 0.87 in study 12", {"0.87"}}));

TEST(figure_values, state_size_place_sign_and_percent) {
    struct value_case {
        const char* text;
        double magnitude;
        // Power of ten of the last digit that counts as stated: -2 for 12.47, and 5 for 1.2
        // million, whose 2 stands for hundred thousands.
        int place;
        sign_mark sign;
        bool percent;
    };
    // The multiplier or exponent shifts the place: 1.2e-5 has one decimal, so -1 and -5 give -6.
    // Trailing zeros of an integer raise it while two digits remain, so 100 has place 1 and 120
    // million has 1 + 6 = 7, but 100.0 keeps -1. The number of 24 digits has place 6, so only its
    // first 18 digits count as precise.
    const std::vector<value_case> cases = {
        {"12.47 %", 12.47, -2, sign_mark::none, true},
        {"1,204,331", 1204331, 0, sign_mark::none, false},
        {"1.2 million", 1.2e6, 5, sign_mark::none, false},
        {"1.20 million", 1.2e6, 4, sign_mark::none, false},
        {"\u22123.1", 3.1, -1, sign_mark::minus, false},
        {"\u00B10.4", 0.4, -1, sign_mark::plus_minus, false},
        {"+2.0", 2.0, -1, sign_mark::plus, false},
        {".05", 0.05, -2, sign_mark::none, false},
        {"1.2 \u00D7 10\u207B\u2075", 1.2e-5, -6, sign_mark::none, false},
        {"1.2e-5", 1.2e-5, -6, sign_mark::none, false},
        {"10^-5", 1e-5, -5, sign_mark::none, false},
        {"10k", 1e4, 3, sign_mark::none, false},
        // an integer's trailing zeros are rounding, down to two significant digits
        {"12\u2009500", 12500, 2, sign_mark::none, false},
        {"1,200", 1200, 2, sign_mark::none, false},
        {"100", 100, 1, sign_mark::none, false},
        {"10", 10, 0, sign_mark::none, false},
        {"1,204", 1204, 0, sign_mark::none, false},
        {"1,000,000", 1e6, 5, sign_mark::none, false},
        {"120 million", 1.2e8, 7, sign_mark::none, false},
        {"100.0", 100, -1, sign_mark::none, false},
        {"123456789012345678901234", 1.2345678901234568e23, 6, sign_mark::none, false},
    };
    for (const auto& c : cases) {
        const auto figures = find_figures(c.text);
        // Guards the access to the first figure below, and also shows that the whole text was
        // taken as one figure.
        ASSERT_EQ(figures.size(), 1u) << c.text;
        const stated_value& v = figures[0].value;
        EXPECT_DOUBLE_EQ(v.magnitude, c.magnitude) << c.text;
        EXPECT_EQ(v.place, c.place) << c.text;
        EXPECT_EQ(v.sign, c.sign) << c.text;
        EXPECT_EQ(v.percent, c.percent) << c.text;
    }
}

// In 12–15% the 12 is a percentage too, and in 1.2 to 1.5 million both ends are millions. In 500
// to 1.2 million the 500 keeps its own size: multiplied as well, it would become 500 million and
// lie above the upper end.
TEST(figure_values, a_range_shares_its_percent_and_multiplier_with_its_first_end) {
    struct range_case {
        const char* text;
        double low, high;
        bool percent;
    };
    for (const auto& c :
         {range_case{"12\u201315%", 12, 15, true}, range_case{"1.2 to 1.5 million", 1.2e6, 1.5e6, false},
          range_case{"500 to 1.2 million", 500, 1.2e6, false}}) {
        const auto figures = find_figures(c.text);
        ASSERT_EQ(figures.size(), 1u) << c.text;
        // range_end is an optional, so it must hold a value before the lines below read through
        // it.
        ASSERT_TRUE(figures[0].range_end.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(figures[0].value.magnitude, c.low) << c.text;
        EXPECT_DOUBLE_EQ(figures[0].range_end->magnitude, c.high) << c.text;
        EXPECT_EQ(figures[0].value.percent, c.percent) << c.text;
    }
}

// The ü and ß before the first figure take two bytes each in UTF-8, so that figure begins at byte
// 9 although only seven characters precede it. Counting characters would cut the text in the wrong
// place.
TEST(figure_offsets, are_byte_offsets_into_the_essay) {
    const std::string essay = "Gr\u00FC\u00DFe: \u22123.1 and 12\u202F500.";
    const auto figures = find_figures(essay);
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(essay.substr(figures[0].begin, figures[0].end - figures[0].begin), "\u22123.1");
    EXPECT_EQ(figures[0].begin, essay.find("\u2212"));
    EXPECT_EQ(essay.substr(figures[1].begin, figures[1].end - figures[1].begin), "12\u202F500");
}

// A joined number is added to its parts and does not replace them: 1,204, and 331 across a line
// break give 1204, 1204331 and 331, in order of where each reading begins. Wide gaps within a
// table row join nothing, and neither does a full stop followed by a space on the same line, as in
// 2019. 5 sites. The number of a table label is left out in this reading too.
TEST(paper_reading, keeps_small_numbers_and_years_and_joins_numbers_split_by_the_layout) {
    struct paper_case {
        const char* text;
        std::vector<double> values;
    };
    const std::vector<paper_case> cases = {
        {"3 groups in 2019", {3, 2019}},
        {"a total of 1,204,\n331 records", {1204, 1204331, 331}},
        {"a rate of 12.\n5 per thousand", {12, 12.5, 5}},
        {"a rate of 12.   \n  5", {12, 12.5, 5}},
        {"1 204 331 tokens", {1, 1204331, 204, 204331, 331}},
        {"Table 3: 12.5 13.2", {12.5, 13.2}},
        {"12.5   0.87\n13.1   0.91", {12.5, 0.87, 13.1, 0.91}},
        {"in 2019. 5 sites", {2019, 5}},
    };
    for (const auto& c : cases) {
        std::vector<double> values;
        for (const written_figure& figure : find_figures(c.text, figure_reading::paper))
            values.push_back(figure.value.magnitude);
        EXPECT_EQ(values, c.values) << c.text;
    }
}

// Forms cut off after a separator, sign, exponent mark or bracket, along with broken byte
// sequences, must not lead the scan past the end of the text. What is found does not matter here,
// only that offsets stay inside.
TEST(figure_finding, survives_text_that_ends_mid_form_and_invalid_utf8) {
    for (const char* text : {"12.", "12,", "1.2 \u00D7", "1.2 \u00D7 10^", "1.2e", "p <", "12 to", "12\u2013", "[12",
                             "\xE2\x88", "12\xFF%", "-", "\u00B1", "10\u207B", ".5."}) {
        const auto figures = find_figures(text);
        for (const auto& f : figures) EXPECT_LE(f.end, std::string_view(text).size()) << text;
        // The paper reading looks ahead across gaps to join numbers, so it gets the same inputs;
        // it only has to return.
        find_figures(text, figure_reading::paper);
    }
}

}  // namespace
}  // namespace velloquin

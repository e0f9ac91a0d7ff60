#pragma once
// Made-up papers with known figures in every written form and layout, and
// essays that quote some of them exactly, rounded or converted between a
// fraction and a percentage, and invent others: the set the figures check is
// measured on (figures_quality) and timed with (figures_speed).

#include <cstdint>
#include <string>
#include <vector>

namespace figures_bench {

// How the paper writes a figure.
enum class paper_form {
    integer,           // 412
    thousands_comma,   // 1,204,331
    thousands_space,   // 1 204 331 with thin, narrow no-break or no-break spaces
    decimal,           // 12.47
    leading_point,     // .047
    percent_sign,      // 12.47%
    percent_spaced,    // 12.47 %
    percent_word,      // 12.47 percent, 12.47 per cent
    fraction,          // 0.1247
    negative,          // −3.14, -3.14
    plus_minus,        // ± 1.23
    scientific_e,      // 1.23e-5
    scientific_times,  // 1.23 × 10−5 (as a PDF gives a superscript), 1.23 × 10⁻⁵, 1.23×10^-5
    multiplier_word,   // 3.45 billion
    range,             // 12–15, 12 to 15
    p_value,           // p < .001
    split_by_line,     // 1,204,\n331 and 12.\n47: a line break inside the number
    table_cell,        // a number in a table row
};
inline constexpr int paper_form_count = 18;
const char* form_name(paper_form form);

enum class page_layout {
    one_column,
    two_columns_in_order,      // the left column's lines, then the right column's
    two_columns_side_by_side,  // each line holds a line of both columns
};
inline constexpr int page_layout_count = 3;
const char* layout_name(page_layout layout);

// How the essay quotes it.
enum class quotation { exact, rounded, converted, invented };
inline constexpr int quotation_count = 4;
const char* quotation_name(quotation how);

struct quoted_figure {
    paper_form form;
    page_layout layout;
    quotation how;
    std::size_t begin;  // in the essay
    std::string text;   // as the essay writes it
};

struct figures_sample {
    std::vector<std::string> pages;
    std::string essay;
    std::vector<quoted_figure> quoted;  // in essay order
};

struct sample_shape {
    int pages = 12;
    int figures_per_page = 10;
    int quotes = 24;      // figures in the essay
    int essay_words = 0;  // at least this many words of prose in the essay
};

figures_sample make_sample(std::uint32_t seed, const sample_shape& shape);

}  // namespace figures_bench

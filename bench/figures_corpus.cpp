/*
 * Builds random papers with an essay that quotes them, and records each quote's form, layout,
 * kind, position and text. make_sample draws the pages first, and they fill two shared lists: the
 * figures that can be quoted and the magnitudes the paper states. The essay comes after, because
 * an invented figure is checked against the full list of magnitudes. One seeded generator runs
 * through all the steps, so adding, removing or moving a draw changes what follows it in the
 * sample. Values travel as exact decimals and become text only when the paper or the essay writes
 * them.
 */
#include "figures_corpus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string_view>

namespace figures_bench {
namespace {

using random_engine = std::mt19937;

int uniform(random_engine& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
bool chance(random_engine& rng, double p) { return std::bernoulli_distribution(p)(rng); }
template <typename T, std::size_t N>
const T& pick(random_engine& rng, const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(N) - 1))];
}

// Exact up to 10^18, the largest power a long long holds; zero or a negative n gives 1.
long long power10(int n) {
    long long p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// units x 10^place, exactly.
struct decimal {
    // Stays non-negative: digits() counts the characters of the number, so a minus sign would
    // count as a digit. A figure's sign is kept in paper_figure::negative.
    long long units = 0;
    int place = 0;
    double value() const { return static_cast<double>(units) * std::pow(10.0, place); }
    int digits() const { return static_cast<int>(std::to_string(units).size()); }
};

// Rounds half up, and returns a value unchanged if it is already as coarse as asked: {12345, -2}
// at place -1 becomes (12345 + 5) / 10 = 1235, which is 123.5.
decimal rounded(decimal d, int place) {
    if (place <= d.place) return d;
    const long long scale = power10(place - d.place);
    return {(d.units + scale / 2) / scale, place};
}

// The decimal keeping `digits` significant digits.
decimal to_significant(decimal d, int digits) { return rounded(d, d.place + std::max(0, d.digits() - digits)); }

// Multiplies by a power of ten without touching the digits, so nothing is rounded: 45.2 is {452,
// -1}, and shifted by -2 it is {452, -3}, or 0.452.
decimal shifted(decimal d, int places) { return {d.units, d.place + places}; }

std::string grouped(const std::string& integer, std::string_view separator) {
    if (separator.empty() || integer.size() <= 3) return integer;
    std::string text;
    // The first group takes what whole groups of three leave over, or three digits if nothing is
    // left: "1234567" starts with "1" and goes on with "234" and "567".
    const std::size_t head = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
    text = integer.substr(0, head);
    for (std::size_t i = head; i < integer.size(); i += 3) text.append(separator).append(integer.substr(i, 3));
    return text;
}

// A place of zero or more adds zeros on the right, {46, 3} giving 46000; a negative one puts a
// point into the digits. Only the integer part gets separators. Trailing zeros in units survive,
// so the text shows the precision the value was rounded to.
std::string digits_text(decimal d, std::string_view separator = "", bool leading_zero = true) {
    std::string digits = std::to_string(d.units);
    if (d.place >= 0) return grouped(digits + std::string(static_cast<std::size_t>(d.place), '0'), separator);
    const auto decimals = static_cast<std::size_t>(-d.place);
    // Pads until one digit is left before the point: {5, -3} gets three zeros, "0005", and comes
    // out as 0.005.
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    std::string integer = grouped(digits.substr(0, digits.size() - decimals), separator);
    if (!leading_zero && integer == "0") integer.clear();
    return integer + "." + digits.substr(digits.size() - decimals);
}

// 1.23 and its power of ten: 1.23e-5.
struct scientific_parts {
    std::string mantissa;
    int exponent;
};
scientific_parts scientific(decimal d) {
    // The power of the leading digit: {123, -7} gives -7 + 3 - 1 = -5, and taking it off the place
    // leaves {123, -2}, the mantissa 1.23.
    const int exponent = d.place + d.digits() - 1;
    return {digits_text({d.units, d.place - exponent}), exponent};
}

std::string superscript(int n) {
    // Strings instead of chars, since each superscript digit takes more than one byte in UTF-8.
    static constexpr std::array<std::string_view, 10> digits = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                                                "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string text = n < 0 ? "\u207B" : "";
    for (char c : std::to_string(std::abs(n))) text += digits[static_cast<std::size_t>(c - '0')];
    return text;
}

std::string multiplier_text(decimal d) {
    // The power of the leading digit picks the word: {125, 5} has top 7, so the place drops by 6
    // and the text is 12.5 million. Values of 10^12 and more still count in billions.
    const int top = d.place + d.digits() - 1;
    const int power = top >= 9 ? 9 : top >= 6 ? 6 : 3;
    const char* word = power == 9 ? " billion" : power == 6 ? " million" : " thousand";
    return digits_text({d.units, d.place - power}) + word;
}

// The words have to start with a lower-case ASCII letter, because write_essay capitalizes a
// sentence by plain arithmetic on its first char.
constexpr std::array<std::string_view, 40> vocabulary = {
    "model",    "results",  "data",    "method",    "analysis", "effect",   "measurements", "distribution",
    "observed", "increase", "samples", "approach",  "network",  "error",    "estimation",   "training",
    "baseline", "variance", "signal",  "response",  "protein",  "surface",  "energy",       "density",
    "cohort",   "outcome",  "control", "treatment", "group",    "patients", "regression",   "the",
    "of",       "and",      "in",      "with",      "across",   "under",    "each",         "however"};
constexpr std::array<std::string_view, 12> subjects = {
    "the mean error",   "the response rate", "the effect size", "the sample",     "the cost",        "the yield",
    "the signal level", "the density",       "the loss",        "the throughput", "the correlation", "the dose"};
// Things that look like numbers and are not figures.
constexpr std::array<std::string_view, 14> non_figures = {
    "(see Table 3)", "in Figure 12", "Section 4.2",   "[12]",         "[3, 14\u201316]",  "with GPT-4",    "COVID-19",
    "as in Eq. (7)", "on ResNet-50", "an L2 penalty", "Fig. 2 shows", "pp. 123\u2013145", "version 2.1.3", "H2O"};

// Filled by position in paper_figure_in and add_table, so a field added or moved here must be
// changed there too. value and upper are magnitudes; for a percentage they hold the number before
// the sign, 45.2 and not 0.452.
struct paper_figure {
    paper_form form;
    page_layout layout;
    decimal value;
    std::optional<decimal> upper;  // a range's second end
    bool negative = false;
    bool percent = false;   // the essay quotes it as a percentage
    bool fraction = false;  // a share between 0 and 1, quotable as a percentage
    std::string written;    // as the paper writes it
};

// Draws the value first and spells it from there, so value and written agree. Braced lists
// evaluate from left to right, which fixes that units are drawn before the place.
paper_figure paper_figure_in(paper_form form, page_layout layout, random_engine& rng) {
    paper_figure f{form, layout, {}, std::nullopt, false, false, false, {}};
    switch (form) {
        case paper_form::integer:
            f.value = {uniform(rng, 11, 999), 0};
            f.written = digits_text(f.value);
            break;
        case paper_form::thousands_comma:
        case paper_form::thousands_space: {
            // At least four digits, so a separator is bound to appear. The range also starts above
            // the years that paper_page cites.
            f.value = {uniform(rng, 2101, 99'999'999), 0};
            static constexpr std::array<std::string_view, 3> spaces = {"\u2009", "\u202F", "\u00A0"};
            f.written = digits_text(f.value, form == paper_form::thousands_comma ? "," : pick(rng, spaces));
            break;
        }
        case paper_form::decimal:
        case paper_form::negative:
        case paper_form::plus_minus:
            // From 0.101 to 9999.9. The minus or plus-minus sign goes into the text only, and
            // f.value remains the magnitude.
            f.value = {uniform(rng, 101, 99'999), -uniform(rng, 1, 3)};
            f.negative = form == paper_form::negative;
            f.written = digits_text(f.value);
            if (form == paper_form::negative) f.written.insert(0, chance(rng, 0.5) ? "\u2212" : "-");
            if (form == paper_form::plus_minus) f.written.insert(0, chance(rng, 0.5) ? "\u00B1 " : "\u00B1");
            break;
        case paper_form::leading_point:
            // Always below 1, from .011 to .999, so there is a lone zero for digits_text to leave
            // out.
            f.value = {uniform(rng, 11, 999), -3};
            f.written = digits_text(f.value, "", false);
            break;
        case paper_form::percent_sign:
        case paper_form::percent_spaced:
        case paper_form::percent_word:
            // One decimal, 1.1 to 99.9, or two, 0.11 to 99.99: under 100 either way.
            f.value = chance(rng, 0.5) ? decimal{uniform(rng, 11, 999), -1} : decimal{uniform(rng, 11, 9'999), -2};
            f.percent = true;
            f.written = digits_text(f.value);
            f.written += form == paper_form::percent_sign     ? "%"
                         : form == paper_form::percent_spaced ? " %"
                         : chance(rng, 0.5)                   ? " percent"
                                                              : " per cent";
            break;
        case paper_form::fraction:
            f.value = {uniform(rng, 101, 9'999), -4};
            f.fraction = true;
            f.written = digits_text(f.value);
            break;
        case paper_form::scientific_e:
        case paper_form::scientific_times: {
            // Three digits with a place of -5 to -11 give exponents of -3 to -9, so the exponent
            // is always negative.
            f.value = {uniform(rng, 101, 999), -2 - uniform(rng, 3, 9)};
            const scientific_parts parts = scientific(f.value);
            if (form == paper_form::scientific_e) {
                f.written = parts.mantissa + (chance(rng, 0.5) ? "e" : "E") + std::to_string(parts.exponent);
            } else {
                static constexpr std::array<std::string_view, 3> forms = {" \u00D7 10\u2212", " \u00D7 10^",
                                                                          "\u00D710"};
                const std::string_view times = pick(rng, forms);
                f.written = parts.mantissa + std::string(times);
                // The first form has its minus sign in the constant, so the exponent is negated
                // for it: -5 is written as 5 there, but as -5 after the caret. This holds only
                // while exponents are negative.
                f.written += times == "\u00D710"
                                 ? superscript(parts.exponent)
                                 : std::to_string(times == " \u00D7 10^" ? parts.exponent : -parts.exponent);
            }
            break;
        }
        case paper_form::multiplier_word:
            f.value = {uniform(rng, 12, 999), uniform(rng, 5, 8)};
            f.written = multiplier_text(f.value);
            break;
        case paper_form::range: {
            const int low = uniform(rng, 11, 80);
            f.value = {low, 0};
            // Above the low end by 2 to 30. A percent sign, if drawn, follows only this second
            // number in the text.
            f.upper = decimal{low + uniform(rng, 2, 30), 0};
            f.percent = chance(rng, 0.3);
            f.written = digits_text(f.value) + (chance(rng, 0.5) ? "\u2013" : " to ") + digits_text(*f.upper) +
                        (f.percent ? "%" : "");
            break;
        }
        case paper_form::p_value:
            f.value = chance(rng, 0.5) ? decimal{uniform(rng, 1, 49), -3} : decimal{uniform(rng, 1, 4), -2};
            f.written = std::string(chance(rng, 0.5) ? "p < " : "p = ") + digits_text(f.value, "", chance(rng, 0.5));
            break;
        case paper_form::split_by_line:
            if (chance(rng, 0.5)) {
                f.value = {uniform(rng, 1'000'000, 99'999'999), 0};
                const std::string text = digits_text(f.value, ",");
                // From a million up there are two commas, and the break goes after the first or
                // the second: 12,345,678 may become "12,345," and "678".
                const std::size_t comma = text.find(',', chance(rng, 0.5) ? 0 : text.find(',') + 1);
                f.written = text.substr(0, comma + 1) + "\n" + text.substr(comma + 1);
            } else {
                f.value = {uniform(rng, 1'001, 99'999), -uniform(rng, 1, 3)};
                const std::string text = digits_text(f.value);
                f.written = text.substr(0, text.find('.') + 1) + "\n" + text.substr(text.find('.') + 1);
            }
            break;
        case paper_form::table_cell: break;  // made by table_rows
    }
    return f;
}

// Everything the paper states as a number, for telling an invented figure
// from one the paper has: magnitudes.
struct stated_numbers {
    // Unsigned and on the paper's own scale; paper_states deals with shares against percentages
    // when it compares.
    std::vector<double> values;
    void add(const paper_figure& f) {
        values.push_back(f.value.value());
        if (f.upper) values.push_back(f.upper->value());
    }
};

// Words and figures of a page before it is laid out.
struct page_draft {
    // May hold newlines inside a figure, which wrapped obeys as line ends. Table rows are not
    // wrapped and go in whole.
    std::string prose;
    std::vector<std::string> table;
};

std::string filler(random_engine& rng, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i > 0) text += ' ';
        text += pick(rng, vocabulary);
    }
    return text;
}

void add_table(page_draft& page, page_layout layout, random_engine& rng, std::vector<paper_figure>& figures,
               stated_numbers& stated) {
    page.table.push_back("Method      Accuracy    F1        N");
    for (int row = 1, rows = uniform(rng, 3, 6); row <= rows; ++row) {
        // A percentage, though the cell carries no percent sign; the essay adds one when it quotes
        // the value.
        paper_figure accuracy{
            paper_form::table_cell, layout, {uniform(rng, 5'001, 9'999), -2}, {}, false, true, false, {}};
        // Marked as a share, so the essay may turn 0.876 into 87.6%.
        paper_figure f1{paper_form::table_cell, layout, {uniform(rng, 501, 999), -3}, {}, false, false, true, {}};
        paper_figure n{paper_form::table_cell, layout, {uniform(rng, 2'101, 99'999), 0}, {}, false, false, false, {}};
        accuracy.written = digits_text(accuracy.value);
        f1.written = digits_text(f1.value);
        n.written = digits_text(n.value, ",");
        std::string line =
            "M" + std::to_string(row) + "-base     " + accuracy.written + "       " + f1.written + "     " + n.written;
        page.table.push_back(line);
        for (auto* f : {&accuracy, &f1, &n}) {
            stated.add(*f);
            figures.push_back(*f);
        }
    }
}

// Counts characters, not bytes, by leaving out UTF-8 continuation bytes. Counted in bytes, a line
// with a dash or thin space would seem too wide and the right-hand column would be out of line.
std::size_t display_width(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Fills each line as far as it goes and breaks at plain spaces only. Thin and no-break spaces hold
// a figure together, but one written with a plain space, such as "5.2 percent", can end up on two
// lines. A word wider than width gets a line of its own.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        std::size_t part_start = 0;
        for (bool first = true;; first = false) {
            const std::size_t part_end = word.find('\n', part_start);
            const std::string part = word.substr(part_start, part_end - part_start);
            // Parts after the first follow a newline inside the word, so the line ends here
            // however short it is.
            if (!first) {
                lines.push_back(line);
                line = part;
            } else if (!line.empty() && display_width(line) + 1 + display_width(part) > width) {
                lines.push_back(line);
                line = part;
            } else {
                if (!line.empty()) line += ' ';
                line += part;
            }
            if (part_end == std::string::npos) break;
            part_start = part_end + 1;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string laid_out(const page_draft& draft, page_layout layout, int page_number) {
    std::vector<std::string> lines;
    if (layout == page_layout::two_columns_side_by_side) {
        const std::vector<std::string> column = wrapped(draft.prose, 42);
        // The left column takes the extra line of an odd count: 5 lines give 3 and 2. The text
        // runs down the left half and then the right, while each line of the page joins a piece of
        // both.
        const std::size_t half = (column.size() + 1) / 2;
        for (std::size_t i = 0; i < half; ++i) {
            std::string line = column[i];
            // Column lines are at most 42 wide, as no word is longer, so at least four spaces part
            // the columns. A line wider than 46 would make this unsigned difference wrap to a huge
            // count.
            if (half + i < column.size()) line += std::string(46 - display_width(line), ' ') + column[half + i];
            lines.push_back(line);
        }
    } else {
        lines = wrapped(draft.prose, layout == page_layout::one_column ? 90 : 44);
    }
    const std::size_t table_at = lines.size() / 2;
    // The rows go in as full lines at the middle of the page, across both columns when these stand
    // side by side.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(table_at), draft.table.begin(), draft.table.end());
    std::string page;
    for (const auto& line : lines) page += line + "\n";
    return page + "\n" + std::to_string(page_number) + "\n";
}

std::string paper_page(int page_number, page_layout layout, int figure_count, random_engine& rng,
                       std::vector<paper_figure>& figures, stated_numbers& stated) {
    page_draft draft;
    for (int i = 0; i < figure_count; ++i) {
        auto form = static_cast<paper_form>(uniform(rng, 0, paper_form_count - 2));  // table cells come in tables
        // With columns side by side, the other column's text would come between the two halves of
        // a split figure, so a plain decimal is used instead.
        if (form == paper_form::split_by_line && layout == page_layout::two_columns_side_by_side)
            form = paper_form::decimal;
        paper_figure f = paper_figure_in(form, layout, rng);
        stated.add(f);
        draft.prose += filler(rng, uniform(rng, 6, 30)) + " " + std::string(pick(rng, subjects)) + " was " + f.written +
                       ", " + filler(rng, uniform(rng, 3, 12));
        if (chance(rng, 0.35)) draft.prose += " " + std::string(pick(rng, non_figures));
        if (chance(rng, 0.15)) {
            const int year = uniform(rng, 1990, 2024);
            draft.prose += " (Smith et al., " + std::to_string(year) + ")";
            // Years, group counts and page numbers are not quotable figures, but the paper does
            // state them, so an invented value must not match one.
            stated.values.push_back(year);
        }
        if (chance(rng, 0.15)) {
            const int count = uniform(rng, 2, 9);
            draft.prose += " in " + std::to_string(count) + " groups";
            stated.values.push_back(count);
        }
        draft.prose += ". ";
        figures.push_back(std::move(f));
    }
    if (chance(rng, 0.3)) add_table(draft, layout, rng, figures, stated);
    stated.values.push_back(page_number);
    return laid_out(draft, layout, page_number);
}

// How the essay writes a value of the paper's figure `f`.
std::string essay_text(const paper_figure& f, decimal value, bool percent, random_engine& rng) {
    // Spells the value passed in, which may be rounded, converted or made up; f supplies the form
    // and the sign. f.written is not used, so even an exact quote can look different from the
    // paper.
    std::string text;
    switch (f.form) {
        case paper_form::scientific_e:
        case paper_form::scientific_times: {
            const scientific_parts parts = scientific(value);
            text = chance(rng, 0.5) ? parts.mantissa + " \u00D7 10" + superscript(parts.exponent)
                                    : parts.mantissa + "e" + std::to_string(parts.exponent);
            break;
        }
        case paper_form::multiplier_word: text = multiplier_text(value); break;
        case paper_form::p_value:
            return (chance(rng, 0.5) ? "p < " : "p = ") + digits_text(value, "", chance(rng, 0.5));
        case paper_form::leading_point: text = digits_text(value, "", chance(rng, 0.5)); break;
        default:
            // A value rounded to whole millions or coarser goes into words: {46, 6} becomes 46
            // million.
            if (value.place >= 6 && value.value() >= 1e6) {
                text = multiplier_text(value);
            } else {
                // The comma stands here twice, so it is drawn two times out of three. Values below
                // 10,000 get a comma without a draw.
                static constexpr std::array<std::string_view, 3> separators = {",", ",", "\u2009"};
                text = digits_text(value, value.value() >= 10'000 ? pick(rng, separators) : std::string_view(","));
            }
    }
    if (f.negative) text.insert(0, chance(rng, 0.5) ? "\u2212" : "-");
    if (f.form == paper_form::plus_minus) text.insert(0, "\u00B1");
    if (percent) text += chance(rng, 0.8) ? "%" : " percent";
    return text;
}

// The place an essay's integer is read at: trailing zeros are rounding, down
// to two significant digits.
int essay_place(decimal value) {
    if (value.place < 0) return value.place;
    int place = value.place;
    long long units = value.units;
    int digits = value.digits() + value.place;
    // {21000, 0} loses three zeros and is read at place 3; {2000, 0} stops with two digits left,
    // at place 2.
    while (units != 0 && units % 10 == 0 && digits > 2) {
        units /= 10;
        ++place;
        --digits;
    }
    return place;
}

bool paper_states(const stated_numbers& stated, decimal value, bool percent) {
    // Half a unit of the place read, plus 2 percent, which keeps a tie inside despite
    // floating-point error: for 21,000 the reach is 510, so a stated 20,500 matches.
    const double reach = 0.5 * std::pow(10.0, essay_place(value)) * 1.02;
    const double v = value.value();
    // A number can match as it stands or on the other scale: 45.2 percent meets a stated 0.452
    // times 100, and a share of 0.452 meets a stated 45.2 divided by 100.
    return std::any_of(stated.values.begin(), stated.values.end(), [&](double t) {
        return std::abs(t - v) <= reach || (percent && std::abs(t * 100 - v) <= reach) ||
               (v <= 1 && std::abs(t / 100 - v) <= reach);
    });
}

// Gives nothing when all 60 tries fail, as they do where stated numbers lie close together or the
// value has few units: 0.03 as {3, -2} reaches 8 units at most, under the 11 required.
std::optional<decimal> invented_near(decimal value, const stated_numbers& stated, bool percent, random_engine& rng) {
    for (int attempt = 0; attempt < 60; ++attempt) {
        const double factor = std::uniform_real_distribution<double>(0.35, 2.8)(rng);
        // The place is kept, so the invented figure has the decimals of the real one. Factors
        // close to 1 are rejected below, because the figure itself is among the stated numbers.
        decimal invented{std::llround(static_cast<double>(value.units) * factor), value.place};
        if (invented.units < 11) continue;
        if (!paper_states(stated, invented, percent)) return invented;
    }
    return std::nullopt;
}

struct essay_quote {
    quotation how;
    std::string text;
};

// An empty result means that the figure cannot be quoted in this way; write_essay then draws both
// a figure and a kind again.
std::optional<essay_quote> quote(const paper_figure& f, quotation how, const stated_numbers& stated,
                                 random_engine& rng) {
    switch (how) {
        case quotation::exact: {
            if (!f.upper) return essay_quote{how, essay_text(f, f.value, f.percent, rng)};
            return essay_quote{how, digits_text(f.value) + (chance(rng, 0.5) ? "\u2013" : " to ") +
                                        digits_text(*f.upper) + (f.percent ? "%" : "")};
        }
        case quotation::rounded: {
            // An integer of one or two digits would come through the rounding below unchanged, and
            // an exact quote would be recorded as rounded.
            if (f.upper || f.form == paper_form::p_value || f.value.digits() < 3) return std::nullopt;
            const bool integer = f.value.place >= 0;
            // Integers go to two significant digits and decimals lose one place: {98765, 0}
            // becomes {99, 3}, {12345, -2} becomes {1235, -1}. A carry can leave three digits, as
            // 996 becomes {100, 1}.
            const decimal coarser = integer ? to_significant(f.value, 2) : rounded(f.value, f.value.place + 1);
            return essay_quote{how, essay_text(f, coarser, f.percent, rng)};
        }
        case quotation::converted: {
            // Table percentages are kept out, and as they are not marked as fractions either, they
            // end in the empty result below.
            if (f.percent && !f.upper && f.form != paper_form::table_cell) {
                const decimal share = shifted(f.value, -2);
                paper_figure as_share = f;
                as_share.form = paper_form::fraction;
                return essay_quote{
                    how, essay_text(as_share, chance(rng, 0.5) ? share : rounded(share, share.place + 1), false, rng)};
            }
            if (f.fraction) {
                const decimal percent = shifted(f.value, 2);
                return essay_quote{
                    how, essay_text(f, chance(rng, 0.5) ? percent : rounded(percent, percent.place + 1), true, rng)};
            }
            return std::nullopt;
        }
        case quotation::invented: {
            if (f.upper) {
                // The low end stays as the paper has it, so the upper end alone makes the range an
                // invented one.
                const auto upper = invented_near(*f.upper, stated, f.percent, rng);
                if (!upper) return std::nullopt;
                return essay_quote{how, digits_text(f.value) + "\u2013" + digits_text(*upper) + (f.percent ? "%" : "")};
            }
            const auto value = invented_near(f.value, stated, f.percent, rng);
            if (!value) return std::nullopt;
            return essay_quote{how, essay_text(f, *value, f.percent, rng)};
        }
    }
    return std::nullopt;
}

quotation quotation_for(random_engine& rng) {
    // The draws split 25, 20, 15 and 40 in 100. The finished essay departs from that, since a kind
    // the figure does not allow is dropped and drawn again.
    const int roll = uniform(rng, 0, 99);
    return roll < 25   ? quotation::exact
           : roll < 45 ? quotation::rounded
           : roll < 60 ? quotation::converted
                       : quotation::invented;
}

void write_essay(figures_sample& sample, const std::vector<paper_figure>& figures, const stated_numbers& stated,
                 const sample_shape& shape, random_engine& rng) {
    // An estimate: each quote's sentence counts its filler plus three, and the quote and what
    // follows it are left out.
    int words = 0;
    const auto sentence_start = [&] {
        const int n = uniform(rng, 5, 14);
        words += n + 3;
        std::string text = filler(rng, n);
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text + " " + std::string(pick(rng, subjects)) + " was ";
    };
    // The cap of 20 tries per wanted quote ends the loop when few figures can be quoted, and the
    // essay then has fewer quotes than asked for. If quotes are wanted, figures must not be empty.
    // A figure can be drawn more than once.
    for (int attempts = 0; static_cast<int>(sample.quoted.size()) < shape.quotes && attempts < shape.quotes * 20;
         ++attempts) {
        const paper_figure& f =
            figures[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(figures.size()) - 1))];
        quotation how = quotation_for(rng);
        std::optional<essay_quote> q = quote(f, how, stated, rng);
        if (!q) continue;
        sample.essay += sentence_start();
        // The essay's length in bytes is the quote's offset, so the record has to be made before
        // the text is appended.
        sample.quoted.push_back({f.form, f.layout, q->how, sample.essay.size(), q->text});
        sample.essay += q->text;
        if (chance(rng, 0.3)) sample.essay += ", " + std::string(pick(rng, non_figures));
        // The year here and the group count in the padding below get no entry in quoted, so the
        // essay also holds numbers that are not listed as quotes.
        sample.essay += chance(rng, 0.2) ? " in 2019. " : ". ";
    }
    while (words < shape.essay_words) {
        const int n = uniform(rng, 8, 20);
        words += n;
        sample.essay += filler(rng, n) + (chance(rng, 0.2) ? " in 3 groups. " : ". ");
    }
}

}  // namespace

const char* form_name(paper_form form) {
    // The enumerator is the index, so the names must keep the enum's order. A name left out still
    // compiles and leaves a null pointer at the end.
    static constexpr std::array<const char*, paper_form_count> names = {
        "integer",      "thousands, commas", "thousands, spaces", "decimal",         "leading point",
        "percent sign", "percent spaced",    "percent word",      "fraction",        "negative",
        "plus-minus",   "scientific e",      "scientific x 10",   "multiplier word", "range",
        "p-value",      "split by a line",   "table cell"};
    return names[static_cast<std::size_t>(form)];
}

const char* layout_name(page_layout layout) {
    static constexpr std::array<const char*, page_layout_count> names = {"one column", "two columns, in order",
                                                                         "two columns, side by side"};
    return names[static_cast<std::size_t>(layout)];
}

const char* quotation_name(quotation how) {
    static constexpr std::array<const char*, quotation_count> names = {"exact", "rounded", "converted", "invented"};
    return names[static_cast<std::size_t>(how)];
}

// The same seed and shape repeat a sample only with the same standard library: the engine's output
// is fixed by the C++ standard, but the way distributions use it is not.
figures_sample make_sample(std::uint32_t seed, const sample_shape& shape) {
    random_engine rng(seed);
    figures_sample sample;
    std::vector<paper_figure> figures;
    stated_numbers stated;
    for (int page = 1; page <= shape.pages; ++page) {
        const auto layout = static_cast<page_layout>(uniform(rng, 0, page_layout_count - 1));
        sample.pages.push_back(paper_page(page, layout, shape.figures_per_page, rng, figures, stated));
    }
    write_essay(sample, figures, stated, shape, rng);
    return sample;
}

}  // namespace figures_bench

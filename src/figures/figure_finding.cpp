#include "figures/figure_finding.h"

#include <algorithm>
#include <array>
#include <string>

#include "figures/figure_characters.h"
#include "figures/figure_context.h"
#include "figures/number_reading.h"

namespace velloquin {
namespace {

constexpr auto npos = std::string_view::npos;

// The years an essay's bare four-digit numbers are taken for.
constexpr std::uint64_t first_year = 1800;
constexpr std::uint64_t last_year = 2099;
// How much of the text after a line break a joined reading looks at.
constexpr std::size_t joined_reach = 48;

// The bytes a figure may start with: digits, the point of ".05", the p of "p < .05".
constexpr std::array<bool, 256> may_start_figure = [] {
    std::array<bool, 256> bytes{};
    for (char c = '0'; c <= '9'; ++c) bytes[static_cast<unsigned char>(c)] = true;
    bytes['.'] = bytes['p'] = bytes['P'] = true;
    return bytes;
}();

bool number_starts_at(std::string_view text, std::size_t pos) {
    if (is_digit(static_cast<unsigned char>(text[pos]))) return true;
    return text[pos] == '.' && pos + 1 < text.size() && is_digit(static_cast<unsigned char>(text[pos + 1])) &&
           !is_word_character(character_before(text, pos).code_point);
}

struct signed_start {
    std::size_t begin = 0;
    sign_mark sign = sign_mark::none;
};

// The sign written right before the digits at `pos`: -, −, – or + after a
// non-word character, ± with or without one space.
signed_start sign_before(std::string_view text, std::size_t pos) {
    const text_character prev = character_before(text, pos);
    if (prev.code_point == 0x00B1) return {pos - prev.length, sign_mark::plus_minus};
    if (prev.code_point == ' ' || prev.code_point == 0x00A0 || prev.code_point == 0x2009) {
        const text_character plus_minus = character_before(text, pos - prev.length);
        if (plus_minus.code_point == 0x00B1) return {pos - prev.length - plus_minus.length, sign_mark::plus_minus};
    }
    if (is_minus(prev.code_point) || prev.code_point == '+') {
        const char32_t before = character_before(text, pos - prev.length).code_point;
        if (!is_word_character(before) && before != ')' && before != ']' && before != '%')
            return {pos - prev.length, prev.code_point == '+' ? sign_mark::plus : sign_mark::minus};
    }
    return {pos, sign_mark::none};
}

// Whether unsigned digits at `pos` belong to a word or name: H2O, GPT-4,
// doi:10.1000, arXiv:2101.01234, #12.
bool inside_name(std::string_view text, std::size_t pos) {
    const text_character prev = character_before(text, pos);
    if (is_word_character(prev.code_point)) return true;
    const char32_t c = prev.code_point;
    if (c == '#' || c == '@' || c == '^' || c == '\\' || c == '&') return true;
    const bool joiner = is_minus(c) || c == '/' || c == ':' || c == '.';
    return joiner && is_word_character(character_before(text, pos - prev.length).code_point);
}

// The end of a chain of numbers joined by `separator` (3/4, 12/05/2020,
// 2020-05-12) when `pos` holds the separator and a digit follows; npos otherwise.
std::size_t chain_end(std::string_view text, std::size_t pos, char separator) {
    if (pos + 1 >= text.size() || text[pos] != separator || !is_digit(static_cast<unsigned char>(text[pos + 1])))
        return npos;
    while (pos < text.size() && (is_digit(static_cast<unsigned char>(text[pos])) || text[pos] == separator)) ++pos;
    return pos;
}

struct range_reading {
    number_reading number;
    sign_mark sign = sign_mark::none;
};

// The second end of a range after the first one (ending at `pos`): "–15",
// " – 15", "-15", " to 15".
std::optional<range_reading> range_after(std::string_view text, std::size_t pos) {
    std::size_t j = after_blanks(text, pos, 2);
    const bool spaced = j > pos;
    const text_character dash = character_at(text, j);
    const bool hyphen = dash.code_point == '-' || dash.code_point == 0x2010 || dash.code_point == 0x2011;
    if (dash.code_point == 0x2013 || dash.code_point == 0x2012) {
        j = after_blanks(text, j + dash.length, 2);
    } else if (hyphen && !spaced) {
        j += dash.length;
    } else if (spaced && word_at(text, j, "to")) {
        const std::size_t after_to = after_blanks(text, j + 2, 2);
        if (after_to == j + 2) return std::nullopt;
        j = after_to;
    } else {
        return std::nullopt;
    }
    range_reading second;
    const text_character sign = character_at(text, j);
    if (is_minus(sign.code_point) || sign.code_point == '+') {
        second.sign = sign.code_point == '+' ? sign_mark::plus : sign_mark::minus;
        j += sign.length;
    }
    if (j >= text.size() || !number_starts_at(text, j)) return std::nullopt;
    second.number = read_number(text, j);
    if (second.number.shape != number_shape::figure) return std::nullopt;
    return second;
}

// "12–15%" and "1.2–1.5 million": the second end's percent or multiplier
// belongs to the first as well.
void share_unit(number_reading& first, const number_reading& second) {
    if (second.percent && !first.percent && first.multiplier == 0) first.percent = true;
    if (second.multiplier != 0 && first.multiplier == 0 && !first.percent && !first.scientific) {
        const double first_bare = value_of(first, sign_mark::none).magnitude;
        const double second_bare = value_of(second, sign_mark::none).magnitude / power_of_ten(second.multiplier);
        if (first_bare <= second_bare) first.multiplier = second.multiplier;
    }
}

bool is_bare_count(const number_reading& number, sign_mark sign) {
    return sign == sign_mark::none && is_bare_integer(number, 1);
}

bool is_bare_year(const number_reading& number, sign_mark sign) {
    return sign == sign_mark::none && is_bare_integer(number, 4) && number.digits >= first_year &&
           number.digits <= last_year;
}

struct attempt {
    std::optional<written_figure> figure;
    std::size_t resume = 0;
    std::optional<number_reading> single;  // the number, when the figure is not a range
};

attempt figure_at(std::string_view text, std::size_t pos, figure_reading reading) {
    const signed_start start = sign_before(text, pos);
    if (start.sign == sign_mark::none && inside_name(text, pos)) return {std::nullopt, name_end(text, pos), {}};
    if (const std::size_t end = reference_list_end(text, start.begin); end != npos) return {std::nullopt, end, {}};
    number_reading first = read_number(text, pos);
    if (first.shape != number_shape::figure) return {std::nullopt, first.end, {}};
    if (const std::size_t end = chain_end(text, first.end, '/'); end != npos) return {std::nullopt, end, {}};
    const std::optional<range_reading> second = range_after(text, first.end);
    if (second && first.end == first.digits_end && second->number.end == second->number.digits_end) {
        if (const std::size_t end = chain_end(text, second->number.end, '-'); end != npos)
            return {std::nullopt, end, {}};  // a date
    }
    if (second) share_unit(first, second->number);
    const std::size_t end = second ? second->number.end : first.end;
    if (follows_label(text, start.begin)) return {std::nullopt, end, {}};
    if (reading == figure_reading::essay) {
        const bool count = is_bare_count(first, start.sign) && (!second || is_bare_count(second->number, second->sign));
        const bool year = is_bare_year(first, start.sign) && (second || !follows_comparison(text, start.begin));
        if (count || year) return {std::nullopt, end, {}};
    }
    written_figure figure{start.begin, end, value_of(first, start.sign), std::nullopt, false};
    if (second) figure.range_end = value_of(second->number, second->sign);
    return {figure, end, second ? std::nullopt : std::optional<number_reading>(first)};
}

// "p < .001", "P=0.03", "p ≤ 0.05".
std::optional<written_figure> p_value_at(std::string_view text, std::size_t pos) {
    // Most p's begin words: a comparison sign (or the lead byte of ≤ ≥ ⩽ ⩾) must follow.
    std::size_t j = pos + 1;
    while (j < text.size() && j - pos <= 2 && text[j] == ' ') ++j;
    if (j >= text.size() || (text[j] != '<' && text[j] != '>' && text[j] != '=' && text[j] != '\xE2' &&
                             static_cast<unsigned char>(text[j]) < 0x80)) {
        return std::nullopt;
    }
    if (is_word_character(character_before(text, pos).code_point)) return std::nullopt;
    j = after_blanks(text, pos + 1, 2);
    const text_character c = character_at(text, j);
    if (c.code_point == '<' || c.code_point == '>' || c.code_point == '=') {
        j += 1;
        if (j < text.size() && text[j] == '=') ++j;
    } else if (c.code_point == 0x2264 || c.code_point == 0x2265 || c.code_point == 0x2A7D || c.code_point == 0x2A7E) {
        j += c.length;
    } else {
        return std::nullopt;
    }
    j = after_blanks(text, j, 2);
    if (j >= text.size() || !number_starts_at(text, j)) return std::nullopt;
    const number_reading number = read_number(text, j);
    if (number.shape != number_shape::figure) return std::nullopt;
    return written_figure{pos, number.end, value_of(number, sign_mark::none), std::nullopt, true};
}

// A number as it reads with the line break or the plain spaces inside it
// taken out: the text from the figure's start, and where in `text` the part
// after the break or the last space starts (`rest`, at offset `rest_in_joined`
// of the joined text); an empty text when nothing splits it.
struct joined_number {
    std::string text;
    std::size_t rest = 0;
    std::size_t rest_in_joined = 0;
};

joined_number joined_text(std::string_view text, const written_figure& figure, const number_reading& number) {
    const std::size_t d = number.digits_end;
    if (number.end != d || d >= text.size()) return {};
    joined_number joined{std::string(text.substr(figure.begin, d - figure.begin)), 0, 0};
    if (text[d] == ',' || (text[d] == '.' && !number.fraction)) {
        const std::size_t next = after_blanks(text, d + 1, 8);
        const bool broken = text.substr(d + 1, next - d - 1).find('\n') != npos;
        if (!broken || next >= text.size() || !is_digit(static_cast<unsigned char>(text[next]))) return {};
        joined.text += text[d];
        joined.rest = next;
    } else {
        if (number.grouped || number.fraction || number.integer_digits > 3) return {};
        std::size_t j = d;
        while (j < text.size() && text[j] == ' ' && digit_run(text, j + 1) == 3) {
            if (j > d) joined.text += text.substr(j - 3, 3);
            j += 4;
        }
        if (j == d) return {};
        joined.rest = j - 3;
    }
    joined.rest_in_joined = joined.text.size();
    joined.text += text.substr(joined.rest, joined_reach);
    return joined;
}

// Adds the joined reading of a number a line break or plain spaces split,
// its end where that reading ends in `text`.
void add_joined_reading(std::string_view text, const written_figure& figure, const number_reading& number,
                        std::size_t digits_begin, std::vector<written_figure>& figures) {
    const joined_number joined = joined_text(text, figure, number);
    if (joined.text.empty()) return;
    const attempt whole = figure_at(joined.text, digits_begin - figure.begin, figure_reading::paper);
    if (!whole.figure || whole.figure->end <= joined.rest_in_joined) return;
    written_figure alternative = *whole.figure;
    alternative.begin = figure.begin;
    alternative.end = joined.rest + (whole.figure->end - joined.rest_in_joined);
    figures.push_back(alternative);
}

}  // namespace

std::vector<written_figure> find_figures(std::string_view text, figure_reading reading) {
    std::vector<written_figure> figures;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && !may_start_figure[static_cast<unsigned char>(text[pos])]) ++pos;
        if (pos >= text.size()) break;
        if (text[pos] == 'p' || text[pos] == 'P') {
            if (const auto p_value = p_value_at(text, pos)) {
                figures.push_back(*p_value);
                pos = p_value->end;
                continue;
            }
        } else if (number_starts_at(text, pos)) {
            const attempt found = figure_at(text, pos, reading);
            if (found.figure) {
                figures.push_back(*found.figure);
                if (reading == figure_reading::paper && found.single)
                    add_joined_reading(text, *found.figure, *found.single, pos, figures);
            }
            pos = std::max(found.resume, pos + 1);
            continue;
        }
        ++pos;
    }
    return figures;
}

}  // namespace velloquin

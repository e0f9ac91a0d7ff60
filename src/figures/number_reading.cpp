/*
 * Reads one written number by moving a position through the text: integer part with its groups,
 * decimals, then an exponent, a percent or a multiplier. The digits gather in one integer beside a
 * decimal exponent, which value_of turns into a magnitude and the place of the last digit. A
 * helper that finds its part sets the fields and advances the position; one that does not leaves
 * both alone, so the next can try at the same place. Shapes such as 1.2.3, 10:30 or 2nd end the
 * reading early.
 */
#include "figures/number_reading.h"

#include <array>
#include <optional>

#include "figures/figure_characters.h"

namespace velloquin {
namespace {

// Beyond this many digits a number keeps only its leading ones.
constexpr std::uint64_t digits_limit = 100'000'000'000'000'000ULL;
// Exponents longer than this are not exponents a text writes.
constexpr std::size_t longest_exponent = 3;

// Appends one digit: 7.25 goes from 7 to 72 with exponent -1, then to 725 with -2. Once the limit
// is reached, a further digit before the point only raises the exponent, which keeps the size
// right, and one after the point is dropped.
void take_digit(number_reading& number, char digit, bool after_point) {
    // Below 10^17 one more digit gives less than 10^18, which fits in 64 bits.
    if (number.digits < digits_limit) {
        number.digits = number.digits * 10 + static_cast<std::uint64_t>(digit - '0');
        if (after_point) --number.exponent;
    } else if (!after_point) {
        ++number.exponent;
    }
}

// Digits after `pos`, ASCII, as a value; nullopt for none or too many.
struct small_integer {
    int value = 0;
    std::size_t end = 0;
};
std::optional<small_integer> exponent_digits(std::string_view text, std::size_t pos) {
    const std::size_t run = digit_run(text, pos);
    // A longer run is refused whole, not cut to three digits; the value therefore stays within
    // 999.
    if (run == 0 || run > longest_exponent) return std::nullopt;
    small_integer result{0, pos + run};
    for (std::size_t i = pos; i < pos + run; ++i) result.value = result.value * 10 + (text[i] - '0');
    return result;
}

// The power written right after a "10": ^-5, ^{-5}, ⁻⁵, and, when `flat`
// (after a multiplication sign, where a PDF's superscript comes out as plain
// text), −5.
std::optional<small_integer> power_after_ten(std::string_view text, std::size_t pos, bool flat) {
    const text_character first = character_at(text, pos);
    if (first.code_point == '^') {
        std::size_t j = pos + 1;
        const bool braced = j < text.size() && (text[j] == '{' || text[j] == '(');
        if (braced) ++j;
        int sign = 1;
        const text_character s = character_at(text, j);
        if (is_minus(s.code_point) || s.code_point == '+') {
            sign = s.code_point == '+' ? 1 : -1;
            j += s.length;
        }
        // After a ^ the digits are required: without them the other spellings are not tried.
        auto power = exponent_digits(text, j);
        if (!power) return std::nullopt;
        power->value *= sign;
        if (braced && power->end < text.size() && (text[power->end] == '}' || text[power->end] == ')')) ++power->end;
        return power;
    }
    std::size_t j = pos;
    int sign = 1;
    if (first.code_point == 0x207B || first.code_point == 0x207A) {  // ⁻ ⁺
        sign = first.code_point == 0x207B ? -1 : 1;
        j += first.length;
    }
    // The end starts behind the sign, so a lone ⁻ without digits does not count as a power.
    small_integer power{0, j};
    for (text_character c = character_at(text, j); superscript_digit(c.code_point) >= 0; c = character_at(text, j)) {
        power.value = power.value * 10 + superscript_digit(c.code_point);
        j += c.length;
    }
    // The length is in bytes. In UTF-8 ⁴ takes three but ¹, ² and ³ take two, so nine bytes hold
    // three superscripts of any kind, or four of the short ones.
    if (j > power.end && (j - power.end) <= longest_exponent * 3) {
        power.value *= sign;
        power.end = j;
        return power;
    }
    // Without superscripts only the minus separates base and power, so a flat power is always
    // negative: "3 x 10−5" gives -5. A word character right after the digits rules it out.
    if (flat && is_minus(first.code_point)) {
        auto flat_power = exponent_digits(text, pos + first.length);
        if (!flat_power || is_word_character(character_at(text, flat_power->end).code_point)) return std::nullopt;
        flat_power->value = -flat_power->value;
        return flat_power;
    }
    return std::nullopt;
}

// Besides x, X and * this takes ×, the middle dot, the dot operator and the bullet operator.
bool is_times_sign(char32_t c) {
    return c == 0x00D7 || c == 'x' || c == 'X' || c == '*' || c == 0x00B7 || c == 0x22C5 || c == 0x2219;
}

// 1.2e-5, 1.2E+05, 1.2e−5.
std::optional<small_integer> e_power(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || (text[pos] != 'e' && text[pos] != 'E')) return std::nullopt;
    std::size_t j = pos + 1;
    int sign = 1;
    const text_character s = character_at(text, j);
    if (s.code_point == '-' || s.code_point == 0x2212 || s.code_point == '+') {
        sign = s.code_point == '+' ? 1 : -1;
        j += s.length;
    }
    auto power = exponent_digits(text, j);
    // A letter directly after the digits means the e belongs to some longer word or code, not to
    // an exponent.
    if (!power || is_letter(character_at(text, power->end).code_point)) return std::nullopt;
    power->value *= sign;
    return power;
}

// " x 10^-5" and its other spellings after a mantissa.
std::optional<small_integer> times_ten_power(std::string_view text, std::size_t pos) {
    std::size_t j = after_blanks(text, pos, 2);
    const text_character times = character_at(text, j);
    if (!is_times_sign(times.code_point)) return std::nullopt;
    j = after_blanks(text, j + times.length, 2);
    // The run must be exactly two digits long, or the 10 in "3 x 100" would pass for a base.
    if (text.substr(j, 2) != "10" || digit_run(text, j) != 2) return std::nullopt;
    return power_after_ten(text, j + 2, true);
}

bool read_exponent(std::string_view text, number_reading& number, std::size_t& pos) {
    std::optional<small_integer> power = e_power(text, pos);
    if (!power) power = times_ten_power(text, pos);
    // The digits alone would also match 1.0 and 010; two integer digits rule these out.
    if (!power && number.digits == 10 && number.integer_digits == 2 && !number.fraction && !number.grouped) {
        power = power_after_ten(text, pos, false);  // 10⁻⁵ alone: 1 x 10⁻⁵
        if (power) {
            number.digits = 1;
            number.exponent = 0;
        }
    }
    if (!power) return false;
    // Added, not set, because decimals have already lowered the exponent: 1.2 x 10^-5 comes in as
    // 12 with -1 and leaves as 12 with -6.
    number.exponent += power->value;
    number.scientific = true;
    pos = power->end;
    return true;
}

// The sign may follow the number directly, but the words need a blank before them. "per" counts
// only with "cent" after a further blank, so "5 per group" is no percentage.
bool read_percent(std::string_view text, number_reading& number, std::size_t& pos) {
    const std::size_t j = after_blanks(text, pos, 2);
    if (j < text.size() && text[j] == '%') {
        pos = j + 1;
    } else if (j > pos && word_at(text, j, "percent")) {
        pos = j + 7;
    } else if (j > pos && word_at(text, j, "per")) {
        const std::size_t cent = after_blanks(text, j + 3, 1);
        if (cent == j + 3 || !word_at(text, cent, "cent")) return false;
        pos = cent + 4;
    } else {
        return false;
    }
    number.percent = true;
    return true;
}

bool read_multiplier(std::string_view text, number_reading& number, std::size_t& pos) {
    struct multiplier_word {
        std::string_view word;
        int power;
    };
    static constexpr std::array<multiplier_word, 4> words = {
        {{"thousand", 3}, {"million", 6}, {"billion", 9}, {"trillion", 12}}};
    const std::size_t j = after_blanks(text, pos, 2);
    // After a blank only the full words count, with or without a plural s; the function returns
    // here, so "5 M" is not read as 5 million.
    if (j > pos) {
        for (const auto& w : words) {
            std::size_t end = j + w.word.size();
            if (end < text.size() && text[end] == 's') ++end;
            if (text.substr(j, w.word.size()) == w.word && !is_letter(character_at(text, end).code_point)) {
                number.multiplier = w.power;
                pos = end;
                return true;
            }
        }
        return false;
    }
    // Attached: 10k, 1.2M, 175B, 3bn.
    static constexpr std::array<multiplier_word, 5> suffixes = {{{"bn", 9}, {"k", 3}, {"K", 3}, {"M", 6}, {"B", 9}}};
    for (const auto& s : suffixes) {
        const std::size_t end = pos + s.word.size();
        // The suffix must end the word: 10k is 10 thousand, while 10km is left without a
        // multiplier.
        if (text.substr(pos, s.word.size()) == s.word && !is_word_character(character_at(text, end).code_point)) {
            number.multiplier = s.power;
            pos = end;
            return true;
        }
    }
    return false;
}

bool ordinal_suffix_at(std::string_view text, std::size_t pos) {
    for (const std::string_view suffix : {"st", "nd", "rd", "th"}) {
        if (word_at(text, pos, suffix)) return true;
    }
    return false;
}

// The integer part with its thousands groups: 1,204,331 or 1 204 331 (thin
// or no-break spaces); groups only after one to three leading digits.
void read_integer_part(std::string_view text, number_reading& number, std::size_t& pos) {
    const std::size_t run = digit_run(text, pos);
    for (std::size_t i = pos; i < pos + run; ++i) take_digit(number, text[i], false);
    number.integer_digits = static_cast<int>(run);
    pos += run;
    // With four or more leading digits a separator ends the number: "2019,331" is read as 2019. No
    // digits at all is the case of ".05".
    if (run == 0 || run > 3) return;
    for (;;) {
        const text_character separator = character_at(text, pos);
        if (separator.code_point != ',' && !is_group_space(separator.code_point)) return;
        const std::size_t group = pos + separator.length;
        // A group has exactly three digits. In "1,2345" the number ends after the 1, and since the
        // position moves only past a complete group, the comma stays outside.
        if (digit_run(text, group) != 3) return;
        for (std::size_t i = group; i < group + 3; ++i) take_digit(number, text[i], false);
        number.integer_digits += 3;
        number.grouped = true;
        pos = group + 3;
    }
}

}  // namespace

number_reading read_number(std::string_view text, std::size_t pos) {
    number_reading number;
    read_integer_part(text, number, pos);
    // The point belongs to the number only with a digit behind it, so a full stop after "in 12."
    // is left out.
    if (pos + 1 < text.size() && text[pos] == '.' && is_digit(text[pos + 1])) {
        const std::size_t run = digit_run(text, pos + 1);
        for (std::size_t i = pos + 1; i < pos + 1 + run; ++i) take_digit(number, text[i], true);
        number.fraction = true;
        pos += 1 + run;
        // A second point followed by a digit changes the shape. The digits gathered so far, 12 for
        // 1.2.3, are then not the value of the whole.
        if (pos + 1 < text.size() && text[pos] == '.' && is_digit(text[pos + 1])) {
            while (pos < text.size() && (is_digit(text[pos]) || text[pos] == '.')) ++pos;
            number.shape = number_shape::dotted;
            number.end = number.digits_end = pos;
            return number;
        }
    }
    // Fixed before anything attached is read, so callers can tell the bare digits from what
    // follows them.
    number.digits_end = pos;
    if (pos + 1 < text.size() && text[pos] == ':' && is_digit(text[pos + 1])) {
        while (pos < text.size() && (is_digit(text[pos]) || text[pos] == ':' || text[pos] == '.')) ++pos;
        number.shape = number_shape::clock;
        number.end = pos;
        return number;
    }
    if (!number.fraction && ordinal_suffix_at(text, pos)) {
        number.shape = number_shape::ordinal;
        number.end = pos + 2;
        return number;
    }
    read_exponent(text, number, pos);
    // Percent is tried first and excludes a multiplier, as an exponent does; an exponent and a
    // percent can stand together.
    if (!read_percent(text, number, pos) && !number.scientific) read_multiplier(text, number, pos);
    number.end = pos;
    return number;
}

// The count must match exactly: 1 accepts 3, and 4 accepts 2019 but also 1234, so a range of years
// has to be tested separately.
bool is_bare_integer(const number_reading& number, int integer_digits) {
    return number.integer_digits == integer_digits && !number.grouped && !number.fraction && !number.scientific &&
           number.multiplier == 0 && !number.percent;
}

namespace {

// An integer's trailing zeros are rounding ("1,200 patients", "120
// million"), down to two significant digits: 100 is read as 95 to 105.
int rounding_zeros(const number_reading& number) {
    // Decimals and scientific digits are taken as all meant: 12.0 keeps its last zero as a stated
    // digit.
    if (number.fraction || number.scientific) return 0;
    int zeros = 0;
    // For 1,200 this counts two zeros. For 1,000 it also stops at two, since two digits must
    // remain, which leaves 10 as the significant part.
    for (std::uint64_t digits = number.digits; digits != 0 && digits % 10 == 0 && number.integer_digits - zeros > 2;
         digits /= 10)
        ++zeros;
    return zeros;
}

}  // namespace

stated_value value_of(const number_reading& number, sign_mark sign) {
    stated_value value;
    // For 1.2 million the digits are 12, the exponent -1 and the multiplier 6, so the last digit
    // stands for 10^5 and the magnitude is 12 x 10^5. A percent is only flagged, not divided by
    // 100.
    const int last_digit = number.exponent + number.multiplier;
    const auto digits = static_cast<double>(number.digits);
    // A negative power is applied by dividing, because 10 is exact in binary and 0.1 is not: 12.5
    // comes from 125 / 10.
    value.magnitude = last_digit >= 0 ? digits * power_of_ten(last_digit) : digits / power_of_ten(-last_digit);
    value.place = last_digit + rounding_zeros(number);
    value.sign = sign;
    value.percent = number.percent;
    return value;
}

}  // namespace velloquin

/*
 * Turns the text of rate-limit headers into counts and milliseconds. read_rate_limit_headers looks
 * up each name and hands the value to rate_limit_count or rate_limit_duration, and a failed lookup
 * or parse leaves that one field empty. The take_ helpers share a string_view passed by reference:
 * each cuts what it read from the front, so the next goes on where it stopped, and text that fits
 * no term makes the whole value malformed. Nothing is kept between calls.
 */
#include "service/rate_limit_headers.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/text_helpers.h"

namespace velloquin {

namespace {

constexpr std::int64_t nanoseconds_per_day = 86'400LL * 1'000'000'000LL;
constexpr std::size_t most_fraction_digits = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct duration_unit {
    std::string_view name;
    std::int64_t nanoseconds;
};

// Longer names first, so that "ms" is not taken for "m".
constexpr std::array<duration_unit, 8> duration_units = {{
    {"ms", 1'000'000},
    {"us", 1'000},
    {"\xC2\xB5s", 1'000},  // µs, the micro sign
    {"\xCE\xBCs", 1'000},  // μs, the Greek letter
    {"ns", 1},
    {"h", 3'600'000'000'000},
    {"m", 60'000'000'000},
    {"s", 1'000'000'000},
}};

// The unit `text` starts with, removed from it; nothing when there is none.
std::optional<std::int64_t> take_unit(std::string_view& text) {
    for (const duration_unit& unit : duration_units) {
        if (text.substr(0, unit.name.size()) == unit.name) {
            text.remove_prefix(unit.name.size());
            return unit.nanoseconds;
        }
    }
    return std::nullopt;
}

// Digits as a number; nothing when they pass `ceiling`.
std::optional<std::int64_t> take_digits(std::string_view& text, std::size_t& count, std::int64_t ceiling) {
    std::int64_t value = 0;
    count = 0;
    while (count < text.size() && is_digit(text[count])) {
        const int digit = text[count] - '0';
        // Tested before the multiplication, so the value can neither overflow nor pass the
        // ceiling: with a ceiling of 25, "25" passes since (25 - 5) / 10 is 2, while "26" stops
        // since (25 - 6) / 10 is 1.
        if (value > (ceiling - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        ++count;
    }
    text.remove_prefix(count);
    // Without any digit this is 0 too; callers tell that from a written 0 by `count`.
    return value;
}

// One "<number><unit>" taken from the front of `text`, in nanoseconds.
std::optional<std::int64_t> take_term(std::string_view& text) {
    std::size_t whole_digits = 0;
    // No unit is smaller than a nanosecond, so a larger number is beyond a day whatever unit
    // follows.
    const auto whole = take_digits(text, whole_digits, nanoseconds_per_day);
    if (!whole) return std::nullopt;
    std::string_view fraction;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        std::size_t length = 0;
        while (length < text.size() && is_digit(text[length])) ++length;
        fraction = text.substr(0, length);
        text.remove_prefix(length);
        if (fraction.empty()) return std::nullopt;
    }
    // Either side of the point may be missing, but not both: ".5s" passes, while "s" or "-1s"
    // stops here.
    if (whole_digits == 0 && fraction.empty()) return std::nullopt;
    const auto unit = take_unit(text);
    if (!unit) return std::nullopt;
    // Dividing the limit keeps the product below from overflowing: for hours the quotient is 24,
    // so "24h" passes and "25h" does not.
    if (*whole > nanoseconds_per_day / *unit) return std::nullopt;
    std::int64_t nanoseconds = *whole * *unit;
    if (!fraction.empty()) {
        long double share = 0;
        long double scale = 1;
        // Digits past the ninth are dropped, not refused. For "3.5s" the share is 0.5, which adds
        // 500,000,000 ns to the 3 s.
        for (std::size_t i = 0; i < fraction.size() && i < most_fraction_digits; ++i) {
            scale /= 10;
            share += (fraction[i] - '0') * scale;
        }
        nanoseconds += std::llround(share * static_cast<long double>(*unit));
    }
    return nanoseconds;
}

// `name` must be in lower case, since only the key is lowered. The view points into the map's own
// string, so `headers` must outlive it.
std::optional<std::string_view> header_value(const std::map<std::string, std::string>& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && lower_case(key) == name) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace

bool rate_limit_headers::any() const {
    return limit_requests || limit_tokens || remaining_requests || remaining_tokens || reset_requests || reset_tokens;
}

std::optional<long long> rate_limit_count(std::string_view text) {
    text = trimmed(text);
    std::size_t digits = 0;
    const auto value = take_digits(text, digits, std::numeric_limits<std::int64_t>::max());
    if (!value || digits == 0 || !text.empty()) return std::nullopt;
    return *value;
}

std::optional<std::chrono::milliseconds> rate_limit_duration(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    // A plain number counts as seconds, as some compatible services write it.
    std::string with_unit;
    // `with_unit` is declared outside this block because `text` goes on pointing into it during
    // the loop below.
    if (text.find_first_not_of("0123456789.") == std::string_view::npos) {
        with_unit = std::string(text) + "s";
        text = with_unit;
    }
    std::int64_t nanoseconds = 0;
    while (!text.empty()) {
        const auto term = take_term(text);
        if (!term) return std::nullopt;
        nanoseconds += *term;
        // Checked after each term, which also keeps the sum far from overflow. "24.5h" gets past
        // take_term, which tests only the 24, and is refused here.
        if (nanoseconds > nanoseconds_per_day) return std::nullopt;
    }
    constexpr std::int64_t per_millisecond = 1'000'000;
    // Rounding up keeps a short wait from becoming none: 1 ns gives 1 ms, and 1,000,001 ns gives 2
    // ms.
    return std::chrono::milliseconds((nanoseconds + per_millisecond - 1) / per_millisecond);
}

rate_limit_headers read_rate_limit_headers(const std::map<std::string, std::string>& headers) {
    const auto count = [&](std::string_view name) -> std::optional<long long> {
        const auto value = header_value(headers, name);
        return value ? rate_limit_count(*value) : std::nullopt;
    };
    const auto duration = [&](std::string_view name) -> std::optional<std::chrono::milliseconds> {
        const auto value = header_value(headers, name);
        return value ? rate_limit_duration(*value) : std::nullopt;
    };
    rate_limit_headers read;
    read.limit_requests = count("x-ratelimit-limit-requests");
    read.limit_tokens = count("x-ratelimit-limit-tokens");
    read.remaining_requests = count("x-ratelimit-remaining-requests");
    read.remaining_tokens = count("x-ratelimit-remaining-tokens");
    read.reset_requests = duration("x-ratelimit-reset-requests");
    read.reset_tokens = duration("x-ratelimit-reset-tokens");
    return read;
}

}  // namespace velloquin

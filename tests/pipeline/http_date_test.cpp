// HTTP dates in their three forms, and the texts that only look like dates.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "http_date.h"

namespace velloquin {
namespace {

// Tue, 14 Nov 2023 22:13:20 GMT
constexpr std::time_t now = 1'700'000'000;

// One row of the table: a header text and the Unix time it must parse to, with `seconds` left
// empty when the text must be rejected. The optional keeps 0 apart from a rejection, which the
// preferred_epoch row depends on.
struct date_case {
    std::string name;
    std::string text;
    std::optional<std::time_t> seconds;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// date_case; a failure then prints the row's name.
void PrintTo(const date_case& c, std::ostream* out) { *out << c.name; }

class http_date : public ::testing::TestWithParam<date_case> {};

TEST_P(http_date, reads_the_moment_or_nothing) {
    // The fixed `now` keeps the rows with a two-digit year independent of the day the test runs.
    EXPECT_EQ(parse_http_date(GetParam().text, now), GetParam().seconds);
}

// Some rows are rejected only by the calendar: 2023 is no leap year, and neither is 1900,
// divisible by 100 but not by 400. The leap second 23:59:60 is accepted and equals midnight of 1
// January 2017, 1'483'228'800. The row names become test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    forms, http_date,
    ::testing::Values(
        date_case{"preferred", "Tue, 14 Nov 2023 22:13:50 GMT", 1'700'000'030},
        date_case{"preferred_epoch", "Thu, 01 Jan 1970 00:00:00 GMT", 0},
        date_case{"preferred_leap_day", "Thu, 29 Feb 2024 12:00:00 GMT", 1'709'208'000},
        date_case{"preferred_end_of_year", "Tue, 31 Dec 2024 23:59:59 GMT", 1'735'689'599},
        date_case{"rfc850", "Tuesday, 14-Nov-23 22:13:50 GMT", 1'700'000'030},
        date_case{"rfc850_two_digit_year_of_last_century", "Sunday, 06-Nov-94 08:49:37 GMT", 784'111'777},
        date_case{"asctime_one_digit_day", "Sun Nov  6 08:49:37 1994", 784'111'777},
        date_case{"asctime_two_digit_day", "Tue Nov 14 22:13:50 2023", 1'700'000'030},
        date_case{"leap_second", "Sat, 31 Dec 2016 23:59:60 GMT", 1'483'228'800},
        date_case{"not_gmt", "Tue, 14 Nov 2023 22:13:50 UTC", std::nullopt},
        date_case{"no_zone", "Tue, 14 Nov 2023 22:13:50", std::nullopt},
        date_case{"trailing_text", "Tue, 14 Nov 2023 22:13:50 GMT x", std::nullopt},
        date_case{"one_digit_day_in_preferred", "Tue, 4 Nov 2023 22:13:50 GMT", std::nullopt},
        date_case{"lower_case_month", "Tue, 14 nov 2023 22:13:50 GMT", std::nullopt},
        date_case{"no_such_month", "Tue, 14 Foo 2023 22:13:50 GMT", std::nullopt},
        date_case{"thirty_first_of_november", "Thu, 31 Nov 2023 22:13:50 GMT", std::nullopt},
        date_case{"twenty_ninth_of_february_2023", "Wed, 29 Feb 2023 12:00:00 GMT", std::nullopt},
        date_case{"twenty_ninth_of_february_1900", "Thu, 29 Feb 1900 12:00:00 GMT", std::nullopt},
        date_case{"hour_24", "Tue, 14 Nov 2023 24:00:00 GMT", std::nullopt},
        date_case{"minute_60", "Tue, 14 Nov 2023 22:60:00 GMT", std::nullopt},
        date_case{"day_zero", "Tue, 00 Nov 2023 22:13:50 GMT", std::nullopt},
        date_case{"digits_cut_short", "Tue, 14 Nov 2023 22:13", std::nullopt},
        date_case{"number_of_seconds", "120", std::nullopt},
        date_case{"empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(http_date_years, two_digit_years_are_read_as_at_most_fifty_years_ahead) {
    // From 2023: "73" is 2073, "74" is 1974.
    EXPECT_EQ(parse_http_date("Saturday, 01-Jan-73 00:00:00 GMT", now), 3'250'454'400);
    // The first year past the window: 2074 would be 51 years after 2023, so the year falls back a
    // century.
    EXPECT_EQ(parse_http_date("Tuesday, 01-Jan-74 00:00:00 GMT", now), 126'230'400);
}

}  // namespace
}  // namespace velloquin

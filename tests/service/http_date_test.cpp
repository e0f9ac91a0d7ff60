// Retry-After dates in the three forms HTTP allows, read through libcurl,
// and texts that are no date at all.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "service/retry_policy.h"

namespace velloquin {
namespace {

// Checks http_date_time against a table that pairs a text with its seconds since 1970, or with
// nothing where no date can be read. Each row runs as a test of its own, named after the row.
struct date_case {
    std::string name;
    std::string text;
    std::optional<std::time_t> seconds;
};

void PrintTo(const date_case& c, std::ostream* out) { *out << c.name; }

class http_date : public ::testing::TestWithParam<date_case> {};

// Comparing optionals keeps the epoch row, which expects 0, apart from the rows that expect
// nothing.
TEST_P(http_date, reads_the_moment_or_nothing) { EXPECT_EQ(http_date_time(GetParam().text), GetParam().seconds); }

// One moment, 1'700'000'030, is spelled in all three forms and must come out the same. Two-digit
// years need a century: 23 is read as 2023 and 94 as 1994. The one-digit asctime day is padded
// with a second blank, which the reader has to accept.
INSTANTIATE_TEST_SUITE_P(
    forms, http_date,
    ::testing::Values(date_case{"preferred", "Tue, 14 Nov 2023 22:13:50 GMT", 1'700'000'030},
                      date_case{"preferred_epoch", "Thu, 01 Jan 1970 00:00:00 GMT", 0},
                      date_case{"preferred_leap_day", "Thu, 29 Feb 2024 12:00:00 GMT", 1'709'208'000},
                      date_case{"preferred_end_of_year", "Tue, 31 Dec 2024 23:59:59 GMT", 1'735'689'599},
                      date_case{"preferred_with_blanks_around", "  Tue, 14 Nov 2023 22:13:50 GMT \t", 1'700'000'030},
                      date_case{"rfc850", "Tuesday, 14-Nov-23 22:13:50 GMT", 1'700'000'030},
                      date_case{"rfc850_two_digit_year_of_last_century", "Sunday, 06-Nov-94 08:49:37 GMT", 784'111'777},
                      date_case{"asctime_one_digit_day", "Sun Nov  6 08:49:37 1994", 784'111'777},
                      date_case{"asctime_two_digit_day", "Tue Nov 14 22:13:50 2023", 1'700'000'030},
                      date_case{"no_such_month", "Tue, 14 Foo 2023 22:13:50 GMT", std::nullopt},
                      date_case{"words", "in a while", std::nullopt}, date_case{"blank", "   ", std::nullopt},
                      date_case{"empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velloquin

// Reading the service's budget headers: durations and counts as services
// write them, and malformed values that leave their field empty.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "service/rate_limit_headers.h"

namespace velloquin {
namespace {

// A header value and the milliseconds it stands for. An empty `ms` means the text has to be
// refused, which differs from a duration of 0.
struct duration_case {
    std::string text;
    std::optional<long long> ms;
};

// The quotes make blanks at either end visible in a failure message, which matters for values such
// as " 1s ".
void PrintTo(const duration_case& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class reset_duration : public ::testing::TestWithParam<duration_case> {};

// Accepted and refused texts share this body; the expected optional tells which of the two a case
// is.
TEST_P(reset_duration, reads_the_duration_or_nothing) {
    const auto read = rate_limit_duration(GetParam().text);
    // An ASSERT, so that a mismatch ends the test here. Past it, a value that was read implies an
    // expected one, and dereferencing GetParam().ms below is valid.
    ASSERT_EQ(read.has_value(), GetParam().ms.has_value());
    if (read) {
        EXPECT_EQ(read->count(), *GetParam().ms);
    }
}

// Parts add up: 1h2m3.5s is 3600000 + 120000 + 3500 ms. Fractions of a millisecond round up, so
// 1.0000001s gives 1001 and 900ns gives 1; rounding down would end a wait before the refill. The
// bytes C2 B5 are the micro sign in UTF-8, accepted like the "u" of 250us. Blanks and a carriage
// return around the value are dropped.
INSTANTIATE_TEST_SUITE_P(
    as_services_write_them, reset_duration,
    ::testing::Values(duration_case{"120ms", 120}, duration_case{"1s", 1000}, duration_case{"6m0s", 360000},
                      duration_case{"1h2m3.5s", 3723500}, duration_case{"0s", 0}, duration_case{"8.64s", 8640},
                      duration_case{"17ms", 17}, duration_case{"59.999s", 59999}, duration_case{"2m59.56s", 179560},
                      duration_case{"1m30s", 90000}, duration_case{"24h", 86400000}, duration_case{".5s", 500},
                      duration_case{"1.0000001s", 1001},  // rounded up to whole milliseconds
                      duration_case{"250us", 1}, duration_case{"250\xC2\xB5s", 1}, duration_case{"900ns", 1},
                      duration_case{"0.5ms", 1}, duration_case{" 1s ", 1000}, duration_case{"1s\r", 1000},
                      // a plain number is seconds
                      duration_case{"0", 0}, duration_case{"2", 2000}, duration_case{"2.5", 2500}));

// 24h is the longest duration accepted: one millisecond more is refused, and so is 1700000000,
// which as plain seconds lies far beyond it. Numbers too large for the arithmetic are refused too,
// not wrapped. A number without a unit counts only when it stands alone, so 1m30 fails. A point
// needs digits after it but none before it, units are lower case, and a blank inside the value is
// an error although blanks around it are not.
INSTANTIATE_TEST_SUITE_P(malformed, reset_duration,
                         ::testing::Values(duration_case{"", std::nullopt}, duration_case{"   ", std::nullopt},
                                           duration_case{"s", std::nullopt}, duration_case{"-1s", std::nullopt},
                                           duration_case{"1.s", std::nullopt}, duration_case{"1x", std::nullopt},
                                           duration_case{"1S", std::nullopt}, duration_case{"1 s", std::nullopt},
                                           duration_case{"1m30", std::nullopt}, duration_case{"1..5s", std::nullopt},
                                           duration_case{"soon", std::nullopt},
                                           duration_case{"24h0m0.001s", std::nullopt},
                                           duration_case{"25h", std::nullopt},
                                           duration_case{"1700000000", std::nullopt},
                                           duration_case{"99999999999999999999999s", std::nullopt},
                                           duration_case{"9223372036854775807ns", std::nullopt},
                                           duration_case{"Tue, 14 Nov 2023 22:13:20 GMT", std::nullopt},
                                           duration_case{"1e3ms", std::nullopt}, duration_case{"nan", std::nullopt},
                                           duration_case{"1s,2s", std::nullopt}));

struct count_case {
    std::string text;
    std::optional<long long> value;
};

// Digits only, with blanks allowed around them. The largest 64-bit signed value is read and the
// next one up is refused, so a huge count can't wrap to a negative budget. A leading plus sign is
// refused as well, though the standard strtoll would take it.
TEST(rate_limit_count, reads_plain_counts_only) {
    const std::vector<count_case> cases = {
        {"10000", 10000},
        {"0", 0},
        {" 499 ", 499},
        {"9223372036854775807", 9223372036854775807LL},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"1.5", std::nullopt},
        {"10k", std::nullopt},
        {"1 000", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const count_case& c : cases) {
        // Comparing the optionals covers both outcomes, as two empty ones are equal. The text is
        // added to the message because all cases run in one test and a failure doesn't stop the
        // loop.
        EXPECT_EQ(rate_limit_count(c.text), c.value) << '"' << c.text << '"';
    }
}

using headers = std::map<std::string, std::string>;

TEST(read_rate_limit_headers, reads_the_six_as_the_service_sends_them) {
    // The content type is there to show that unrelated headers are passed over.
    const auto read = read_rate_limit_headers({{"x-ratelimit-limit-requests", "500"},
                                               {"x-ratelimit-limit-tokens", "40000"},
                                               {"x-ratelimit-remaining-requests", "499"},
                                               {"x-ratelimit-remaining-tokens", "37510"},
                                               {"x-ratelimit-reset-requests", "120ms"},
                                               {"x-ratelimit-reset-tokens", "3.735s"},
                                               {"content-type", "application/json"}});
    // An empty optional never equals a number, so these comparisons also prove that each field was
    // filled.
    EXPECT_EQ(read.limit_requests, 500);
    EXPECT_EQ(read.limit_tokens, 40000);
    EXPECT_EQ(read.remaining_requests, 499);
    EXPECT_EQ(read.remaining_tokens, 37510);
    EXPECT_EQ(read.reset_requests, std::chrono::milliseconds(120));
    EXPECT_EQ(read.reset_tokens, std::chrono::milliseconds(3735));
    EXPECT_TRUE(read.any());
}

// HTTP header names are case-insensitive, so a service or proxy may send any spelling. Matching
// only the lower-case names would lose the budget without any error.
TEST(read_rate_limit_headers, names_in_any_case) {
    const auto read =
        read_rate_limit_headers({{"X-RateLimit-Remaining-Tokens", "12"}, {"X-RATELIMIT-RESET-TOKENS", "6m0s"}});
    EXPECT_EQ(read.remaining_tokens, 12);
    EXPECT_EQ(read.reset_tokens, std::chrono::milliseconds(360000));
}

TEST(read_rate_limit_headers, a_malformed_value_empties_its_own_field_only) {
    // The three request values are malformed and the three token values sound, so a reader that
    // gave up at the first bad value would fail the token checks below.
    const auto read = read_rate_limit_headers({{"x-ratelimit-limit-requests", "lots"},
                                               {"x-ratelimit-limit-tokens", "40000"},
                                               {"x-ratelimit-remaining-requests", "-3"},
                                               {"x-ratelimit-remaining-tokens", "100"},
                                               {"x-ratelimit-reset-requests", "6 minutes"},
                                               {"x-ratelimit-reset-tokens", "1s"}});
    // Empty, not 0: a remaining count of 0 would mean a spent budget and hold requests for no
    // reason.
    EXPECT_FALSE(read.limit_requests);
    EXPECT_FALSE(read.remaining_requests);
    EXPECT_FALSE(read.reset_requests);
    EXPECT_EQ(read.limit_tokens, 40000);
    EXPECT_EQ(read.remaining_tokens, 100);
    EXPECT_EQ(read.reset_tokens, std::chrono::milliseconds(1000));
}

TEST(read_rate_limit_headers, a_service_without_them_gives_nothing) {
    // A retry-after header is no budget figure, so any() stays false even though the service asks
    // for a wait.
    EXPECT_FALSE(read_rate_limit_headers({{"content-type", "application/json"}, {"retry-after", "2"}}).any());
    EXPECT_FALSE(read_rate_limit_headers({{"x-ratelimit-remaining-tokens", ""}}).any());
}

}  // namespace
}  // namespace velloquin

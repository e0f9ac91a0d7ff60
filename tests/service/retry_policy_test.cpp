// When to retry and how long to wait: Retry-After in all its forms, the
// retryable statuses, the backoff.

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

#include "service/retry_policy.h"

namespace velloquin {
namespace {

using headers = std::map<std::string, std::string>;

// Tue, 14 Nov 2023 22:13:20 GMT
const auto now = std::chrono::system_clock::from_time_t(1'700'000'000);

struct retry_after_case {
    std::string name;
    headers given;
    std::optional<long> wait_ms;
};

void PrintTo(const retry_after_case& c, std::ostream* out) { *out << c.name; }

class retry_after : public ::testing::TestWithParam<retry_after_case> {};

TEST_P(retry_after, gives_the_requested_wait_or_none) {
    const auto wait = requested_retry_wait(GetParam().given, now);
    ASSERT_EQ(wait.has_value(), GetParam().wait_ms.has_value());
    if (wait) {
        EXPECT_EQ(wait->count(), *GetParam().wait_ms);
    }
}

INSTANTIATE_TEST_SUITE_P(
    headers, retry_after,
    ::testing::Values(
        retry_after_case{"milliseconds", {{"retry-after-ms", "250"}}, 250},
        retry_after_case{"fractional_milliseconds", {{"retry-after-ms", "1500.4"}}, 1500},
        retry_after_case{"milliseconds_before_seconds", {{"retry-after-ms", "20"}, {"retry-after", "9"}}, 20},
        retry_after_case{
            "bad_milliseconds_fall_back_to_seconds", {{"retry-after-ms", "x"}, {"retry-after", "9"}}, 9000},
        retry_after_case{
            "zero_milliseconds_wins_and_means_none", {{"retry-after-ms", "0"}, {"retry-after", "9"}}, std::nullopt},
        retry_after_case{"seconds", {{"retry-after", "2"}}, 2000},
        retry_after_case{"fractional_seconds", {{"retry-after", "1.5"}}, 1500},
        retry_after_case{"seconds_with_blanks", {{"retry-after", " 3 "}}, 3000},
        retry_after_case{"exactly_sixty_seconds", {{"retry-after", "60"}}, 60000},
        retry_after_case{"http_date", {{"retry-after", "Tue, 14 Nov 2023 22:13:50 GMT"}}, 30000},
        retry_after_case{"http_date_a_minute_ahead", {{"retry-after", "Tue, 14 Nov 2023 22:14:20 GMT"}}, 60000},
        retry_after_case{"http_date_in_the_past", {{"retry-after", "Tue, 14 Nov 2023 22:13:10 GMT"}}, std::nullopt},
        retry_after_case{"http_date_too_far_ahead", {{"retry-after", "Tue, 14 Nov 2023 22:14:50 GMT"}}, std::nullopt},
        retry_after_case{"zero", {{"retry-after", "0"}}, std::nullopt},
        retry_after_case{"negative", {{"retry-after", "-5"}}, std::nullopt},
        retry_after_case{"negative_milliseconds", {{"retry-after-ms", "-5"}}, std::nullopt},
        retry_after_case{"above_sixty_seconds", {{"retry-after", "61"}}, std::nullopt},
        retry_after_case{"above_sixty_seconds_in_milliseconds", {{"retry-after-ms", "60001"}}, std::nullopt},
        retry_after_case{"garbage", {{"retry-after", "soon"}}, std::nullopt},
        retry_after_case{"infinity", {{"retry-after", "inf"}}, std::nullopt},
        retry_after_case{"not_a_number", {{"retry-after", "nan"}}, std::nullopt},
        retry_after_case{"empty", {{"retry-after", ""}}, std::nullopt},
        retry_after_case{"absent", {{"content-type", "application/json"}}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct retryable_case {
    long status;
    headers given;
    bool retry;
};

TEST(retryable_reply, statuses_and_the_override_header) {
    const std::vector<retryable_case> cases = {
        {408, {}, true},
        {409, {}, true},
        {429, {}, true},
        {500, {}, true},
        {502, {}, true},
        {503, {}, true},
        {599, {}, true},
        {400, {}, false},
        {401, {}, false},
        {403, {}, false},
        {404, {}, false},
        {422, {}, false},
        {200, {}, false},
        {500, {{"x-should-retry", "false"}}, false},
        {429, {{"x-should-retry", "false"}}, false},
        {400, {{"x-should-retry", "true"}}, true},
        {500, {{"x-should-retry", "maybe"}}, true},
        {400, {{"x-should-retry", "maybe"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_retryable_reply(c.status, c.given), c.retry)
            << c.status << " " << (c.given.empty() ? "" : c.given.begin()->second);
    }
}

TEST(backoff, doubles_from_half_a_second_up_to_eight_times_the_factor) {
    const std::vector<std::pair<int, long>> full = {{0, 500}, {1, 1000}, {2, 2000}, {3, 4000}, {4, 8000}, {5, 8000}};
    for (const auto& [retry, ms] : full) EXPECT_EQ(backoff_wait(retry, 1.0).count(), ms) << retry;
    EXPECT_EQ(backoff_wait(0, 0.75).count(), 375);
    EXPECT_EQ(backoff_wait(1, 0.75).count(), 750);
    EXPECT_EQ(backoff_wait(6, 0.75).count(), 6000);
}

}  // namespace
}  // namespace velloquin

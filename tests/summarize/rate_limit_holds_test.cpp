// The rate-limit wait a run shows while its requests are held: the longest
// of the holds, in whole seconds, and its end only when the last hold ends.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "summarize/rate_limit_holds.h"

namespace velloquin {
namespace {

using std::chrono::milliseconds;

// What the run was told: the longest wait in ms, -1 for "none held".
struct told_log {
    rate_limit_holds::listener listener() {
        return [this](std::optional<milliseconds> longest) { told.push_back(longest ? longest->count() : -1); };
    }
    std::vector<long long> told;
};

TEST(rate_limit_holds, one_request_counts_down_in_whole_seconds_then_ends) {
    told_log log;
    rate_limit_holds holds(log.listener());
    for (long long left : {12000, 11900, 11000, 10500, 900}) holds.holding(milliseconds(left));
    holds.released();
    EXPECT_EQ(log.told, (std::vector<long long>{12000, 11000, 900, -1}));
}

TEST(rate_limit_holds, the_longest_of_requests_held_at_once_and_the_end_after_the_last) {
    told_log log;
    rate_limit_holds holds(log.listener());
    holds.holding(milliseconds(3000));
    std::thread other([&] {
        holds.holding(milliseconds(8000));
        holds.holding(milliseconds(7000));
        holds.released();  // the first request is still held
    });
    other.join();
    holds.released();
    EXPECT_EQ(log.told, (std::vector<long long>{3000, 8000, 7000, 3000, -1}));
}

TEST(rate_limit_holds, a_release_without_a_hold_tells_nothing) {
    told_log log;
    rate_limit_holds holds(log.listener());
    holds.released();
    EXPECT_TRUE(log.told.empty());
}

}  // namespace
}  // namespace velloquin

// The pacer as the requests meet it: holds that end when the budget allows,
// what the user is told meanwhile, a cancel that ends a hold, and one budget
// shared by requests on several threads. Time is a fake clock.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "base/run_error.h"
#include "service/request_pacer.h"
#include "support/stepping_clock.h"

namespace velloquin {
namespace {

using std::chrono::milliseconds;
using headers = std::map<std::string, std::string>;

using testing::stepping_clock;

// What the observer heard: holding(left) as the whole seconds, -1 for released.
class hold_log {
public:
    pacer_observer observer() {
        return {[this](milliseconds left) { add(left.count()); }, [this] { add(-1); }};
    }
    std::vector<long long> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    void add(long long value) {
        std::lock_guard lock(mutex_);
        heard_.push_back(value);
    }
    mutable std::mutex mutex_;
    std::vector<long long> heard_;
};

// 40000 tokens a minute, `remaining` of them left: reset as the service writes it.
headers budget_headers(const std::string& remaining, const std::string& reset) {
    return {{"X-RateLimit-Limit-Tokens", "40000"},     {"X-RateLimit-Remaining-Tokens", remaining},
            {"X-RateLimit-Reset-Tokens", reset},       {"X-RateLimit-Limit-Requests", "500"},
            {"X-RateLimit-Remaining-Requests", "499"}, {"X-RateLimit-Reset-Requests", "120ms"}};
}

TEST(request_pacer, holds_a_request_the_budget_does_not_cover_until_the_refill_does) {
    stepping_clock clock;
    hold_log log;
    request_pacer pacer(4, clock.hooks());
    pacer.admit(100, nullptr, {}).answered(200, budget_headers("1000", "58.5s"));
    const pacer_ticket ticket = pacer.admit(2000, nullptr, log.observer());
    EXPECT_EQ(clock.slept(), milliseconds(1500));
    EXPECT_EQ(log.heard(), (std::vector<long long>{1500, 1000, -1}));
}

TEST(request_pacer, the_wait_shown_counts_down_in_whole_seconds) {
    stepping_clock clock;
    hold_log log;
    request_pacer pacer(4, clock.hooks());
    pacer.admit(100, nullptr, {}).answered(200, budget_headers("0", "1m0s"));
    pacer.admit(2000, nullptr, log.observer());  // 3 s of refill
    EXPECT_EQ(log.heard(), (std::vector<long long>{3000, 2000, 1000, -1}));
}

TEST(request_pacer, a_budget_that_covers_the_request_holds_nothing) {
    stepping_clock clock;
    hold_log log;
    request_pacer pacer(4, clock.hooks());
    pacer.admit(100, nullptr, {}).answered(200, budget_headers("30000", "15s"));
    pacer.admit(2000, nullptr, log.observer());
    pacer.admit(2000, nullptr, log.observer());
    EXPECT_EQ(clock.slept(), milliseconds(0));
    EXPECT_TRUE(log.heard().empty());
}

TEST(request_pacer, without_headers_nothing_is_held) {
    stepping_clock clock;
    request_pacer pacer(2, clock.hooks());
    for (int i = 0; i < 5; ++i) pacer.admit(1'000'000, nullptr, {}).answered(200, {{"content-type", "text/plain"}});
    std::vector<pacer_ticket> out;
    out.push_back(pacer.admit(1'000'000, nullptr, {}));
    out.push_back(pacer.admit(1'000'000, nullptr, {}));
    EXPECT_EQ(clock.slept(), milliseconds(0));
}

TEST(request_pacer, a_cancel_ends_a_hold_at_once) {
    stepping_clock clock;
    hold_log log;
    std::atomic<bool> cancelled{false};
    request_pacer pacer(4, clock.hooks());
    pacer.admit(100, nullptr, {}).answered(200, budget_headers("0", "6m0s"));
    clock.on_sleep([&] { cancelled = true; });
    EXPECT_THROW(pacer.admit(2000, &cancelled, log.observer()), run_cancelled);
    EXPECT_EQ(clock.slept(), milliseconds(100));
    EXPECT_EQ(log.heard(), (std::vector<long long>{18000, -1}));  // the status line loses its wait
}

TEST(request_pacer, a_request_waits_for_a_place_and_a_cancel_ends_that_wait_too) {
    stepping_clock clock;
    request_pacer pacer(1, clock.hooks());
    std::optional<pacer_ticket> first = pacer.admit(10, nullptr, {});
    std::atomic<bool> second_out{false};
    std::thread second([&] {
        const pacer_ticket ticket = pacer.admit(10, nullptr, {});
        second_out = true;
    });
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_FALSE(second_out);
    first.reset();  // ended without an answer: its place is free
    second.join();
    EXPECT_TRUE(second_out);

    const pacer_ticket held = pacer.admit(10, nullptr, {});
    std::atomic<bool> cancelled{false};
    std::thread third([&] { EXPECT_THROW(pacer.admit(10, &cancelled, {}), run_cancelled); });
    cancelled = true;
    third.join();
}

TEST(request_pacer, a_429_lets_fewer_out_at_once) {
    request_pacer pacer(8);
    std::vector<pacer_ticket> crowd;
    for (int i = 0; i < 3; ++i) crowd.push_back(pacer.admit(10, nullptr, {}));
    crowd[0].answered(429, {{"retry-after", "1"}});
    crowd[1].answered(429, {});
    EXPECT_EQ(pacer.at_once(), 4);
}

// Eight threads ask for 3000 tokens each against 10000 left and a reset an
// hour away (on a clock that never moves): exactly three go, the other five
// are held and say so, and a cancel ends all five holds.
TEST(request_pacer, requests_on_several_threads_share_one_budget) {
    std::atomic<bool> cancelled{false};
    const pacer_time fixed{std::chrono::hours(1)};
    request_pacer pacer(16, {[fixed] { return fixed; }, [](milliseconds) { std::this_thread::yield(); }});
    pacer.admit(100, nullptr, {})
        .answered(200, {{"x-ratelimit-limit-tokens", "100000"},
                        {"x-ratelimit-remaining-tokens", "10000"},
                        {"x-ratelimit-reset-tokens", "1h"}});
    std::atomic<int> out{0};
    std::atomic<int> held{0};
    std::atomic<int> stopped{0};
    std::mutex tickets_mutex;
    std::vector<pacer_ticket> tickets;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            try {
                pacer_ticket ticket = pacer.admit(3000, &cancelled, {[&](milliseconds) { ++held; }, {}});
                ++out;
                std::lock_guard lock(tickets_mutex);
                tickets.push_back(std::move(ticket));
            } catch (const run_cancelled&) {
                ++stopped;
            }
        });
    }
    while (out + held < 8) std::this_thread::yield();
    EXPECT_EQ(out, 3);
    cancelled = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(stopped, 5);
}

}  // namespace
}  // namespace velloquin

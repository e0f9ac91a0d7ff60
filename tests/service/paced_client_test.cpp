// The client against a service with rate limits: requests held until the
// budget the headers tell covers them, instead of meeting 429s.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/chat_test_support.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/limited_service.h"
#include "support/stepping_clock.h"

namespace velloquin::testing {
namespace {

using std::chrono::milliseconds;

// Counts the holds a request observer hears of.
struct hold_counter {
    request_observer observer(recorder& r) {
        request_observer result = r.observer();
        result.rate_limit_hold = [this](milliseconds) { ++heard; };
        result.rate_limit_hold_ended = [this] { ++ended; };
        return result;
    }
    std::atomic<int> heard{0};
    std::atomic<int> ended{0};
};

// 203 tokens a request (13 characters, max_tokens 200) against 1000 a second:
// four go at once, then one about every 200 ms.
TEST(PacedClient, RequestsOneAfterAnotherAreHeldInsteadOfRefused) {
    rate_limiter limiter({0, 1000, milliseconds(1000)});
    fake_service service(limiter.limit([](const recorded_request&, std::size_t) { return completion_reply("ok"); }));
    recorder r;
    chat_client client(settings_for(service.base_url()), r.hooks());
    hold_counter holds;
    const request_observer observer = holds.observer(r);

    for (int i = 0; i < 10; ++i) EXPECT_EQ(client.complete(small_request(), "chunk", observer), "ok");

    EXPECT_EQ(limiter.tally().refused, 0);
    EXPECT_EQ(limiter.tally().answered, 10);
    EXPECT_GT(holds.heard, 0);
    EXPECT_GT(holds.ended, 0);
    EXPECT_TRUE(r.retries().empty());
}

// Requests on several threads share the client's one budget: every one is
// answered, and those the budget did not cover were held.
TEST(PacedClient, RequestsAtOnceShareOneBudget) {
    rate_limiter limiter({0, 1000, milliseconds(1000)});
    fake_service service(limiter.limit([](const recorded_request&, std::size_t) { return completion_reply("ok"); }));
    recorder r;
    client_hooks hooks = r.hooks();
    hooks.sleep = {};  // a 429 waits as the service asks
    chat_client client(settings_for(service.base_url()), hooks, 4);
    hold_counter holds;
    const request_observer observer = holds.observer(r);
    std::atomic<int> answered{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                if (client.complete(small_request(), "chunk", observer) == "ok") ++answered;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(answered, 12);
    EXPECT_GT(holds.heard, 0);
}

// The service's answers say its budget is spent for a minute: the next
// request waits (on a clock of the test's own) as long as the refill takes,
// and goes with its body unchanged. A streamed answer tells the budget too.
class PacedClientAnswers : public ::testing::TestWithParam<bool> {};

TEST_P(PacedClientAnswers, AHeldRequestGoesWhenTheRefillCoversIt) {
    const bool streamed = GetParam();
    fake_service service([streamed](const recorded_request&, std::size_t) {
        fake_reply reply = streamed ? streamed_reply(answer_events({"o", "k"})) : completion_reply("ok");
        reply.headers = {{"x-ratelimit-limit-tokens", "60000"},
                         {"x-ratelimit-remaining-tokens", "0"},
                         {"x-ratelimit-reset-tokens", "1m0s"}};
        return reply;
    });
    recorder r;
    stepping_clock clock;
    client_hooks hooks = r.hooks();
    hooks.pacing = clock.hooks();
    chat_client client(settings_for(service.base_url()), hooks);
    hold_counter holds;
    const request_observer observer = holds.observer(r);
    chat_request request = small_request();
    request.stream = streamed;

    EXPECT_EQ(client.complete(request, "chunk 1 of 2", observer), "ok");
    EXPECT_EQ(clock.slept(), milliseconds(0));
    EXPECT_EQ(client.complete(request, "chunk 2 of 2", observer), "ok");

    EXPECT_EQ(clock.slept(), milliseconds(203));  // 203 tokens at 1000 a second
    EXPECT_EQ(holds.heard, 1);
    EXPECT_EQ(holds.ended, 1);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(requests[1].body, chat_request_body(request));
}

INSTANTIATE_TEST_SUITE_P(whole_or_streamed, PacedClientAnswers, ::testing::Bool());

}  // namespace
}  // namespace velloquin::testing

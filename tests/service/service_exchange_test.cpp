// A chat request and a look at the model list go through the same exchange:
// a failing service costs both the same attempts, waits and retry notices,
// and both end in the same line.

#include "service/service_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "service/chat_client.h"
#include "service/model_list.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"

namespace velloquin::testing {
namespace {

using std::chrono::milliseconds;

enum class request_kind { chat, listing };

void PrintTo(request_kind kind, std::ostream* out) { *out << (kind == request_kind::chat ? "chat" : "listing"); }

enum class service_does { answer, overload, rate_limit_for_a_second, drop_the_connection };

fake_reply reply_to(request_kind kind, service_does what) {
    fake_reply answer = kind == request_kind::chat ? completion_reply("the summary") : model_list_reply({"gpt-4o"});
    switch (what) {
        case service_does::answer: return answer;
        case service_does::overload: return error_reply(503, "The engine is currently overloaded.", "server_error");
        case service_does::rate_limit_for_a_second: {
            fake_reply limited = error_reply(429, "Rate limit reached for requests", "requests", "rate_limit_exceeded");
            limited.headers.emplace_back("Retry-After", "1");
            return limited;
        }
        case service_does::drop_the_connection: answer.drop_connection = true; return answer;
    }
    return answer;
}

struct exchange_case {
    std::string name;
    std::vector<service_does> replies;  // reply i to attempt i; the last one repeats
    std::vector<long> waits_ms;         // with the random factor fixed at 1
    std::vector<std::string> reasons;   // of the retry notices
    std::optional<std::string> line;    // the error after "<operation>: "; none: the answer arrives
};

void PrintTo(const exchange_case& c, std::ostream* out) { *out << c.name; }

class same_exchange : public ::testing::TestWithParam<std::tuple<exchange_case, request_kind>> {};

TEST_P(same_exchange, meets_a_failing_service_as_any_other_request) {
    const auto& [c, kind] = GetParam();
    fake_service service([&c, kind = kind](const recorded_request& request, std::size_t index) {
        EXPECT_EQ(asks_for_models(request), kind == request_kind::listing);
        return reply_to(kind, c.replies[std::min(index, c.replies.size() - 1)]);
    });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    const std::string operation = kind == request_kind::chat ? "chunk 1 of 2" : "model list";

    std::string error;
    try {
        if (kind == request_kind::chat) {
            EXPECT_EQ(client.complete(small_request(), operation, record.observer()), "the summary");
        } else {
            EXPECT_EQ(list_models(client.exchange(), record.observer()), std::vector<std::string>{"gpt-4o"});
        }
    } catch (const run_error& failure) {
        error = failure.what();
    }

    EXPECT_EQ(service.request_count(), c.waits_ms.size() + 1);
    EXPECT_EQ(record.waits(), c.waits_ms);
    std::vector<std::string> reasons;
    for (const retry_notice& notice : record.retries()) {
        EXPECT_EQ(notice.operation, operation);
        reasons.push_back(notice.reason);
    }
    EXPECT_EQ(reasons, c.reasons);
    EXPECT_EQ(error, c.line ? operation + ": " + *c.line : "");
}

INSTANTIATE_TEST_SUITE_P(
    table, same_exchange,
    ::testing::Combine(
        ::testing::Values(
            exchange_case{
                "overloaded_once", {service_does::overload, service_does::answer}, {500}, {"HTTP 503"}, std::nullopt},
            exchange_case{"overloaded_every_time",
                          {service_does::overload},
                          {500, 1000},
                          {"HTTP 503", "HTTP 503"},
                          "HTTP 503 after 3 attempts: The engine is currently overloaded."},
            exchange_case{"rate_limited_with_retry_after_once",
                          {service_does::rate_limit_for_a_second, service_does::answer},
                          {1000},
                          {"rate limited"},
                          std::nullopt},
            exchange_case{"rate_limited_with_retry_after_every_time",
                          {service_does::rate_limit_for_a_second},
                          {1000, 1000},
                          {"rate limited", "rate limited"},
                          "HTTP 429 after 3 attempts: rate limited: Rate limit reached for requests (code "
                          "rate_limit_exceeded)"},
            exchange_case{"connection_dropped_once",
                          {service_does::drop_the_connection, service_does::answer},
                          {500},
                          {"connection dropped"},
                          std::nullopt},
            exchange_case{"connection_dropped_every_time",
                          {service_does::drop_the_connection},
                          {500, 1000},
                          {"connection dropped", "connection dropped"},
                          "the connection to 127.0.0.1 was closed before the answer was complete (after 3 attempts)"}),
        ::testing::Values(request_kind::chat, request_kind::listing)),
    [](const auto& info) {
        return std::get<0>(info.param).name + (std::get<1>(info.param) == request_kind::chat ? "_chat" : "_listing");
    });

// The pause a 429 asks for holds every request of the client, whichever
// kind got it: while the rate-limited request waits, a request of the other
// kind starts and must wait out the same pause before it is sent.
class shared_pause : public ::testing::TestWithParam<request_kind> {};

TEST_P(shared_pause, holds_the_requests_of_the_other_kind) {
    const request_kind limited = GetParam();
    const request_kind other = limited == request_kind::chat ? request_kind::listing : request_kind::chat;
    fake_service service([limited](const recorded_request& request, std::size_t index) {
        const request_kind kind = asks_for_models(request) ? request_kind::listing : request_kind::chat;
        if (kind != limited || index > 0) return reply_to(kind, service_does::answer);
        fake_reply reply = error_reply(429, "Rate limit reached.", "requests", "rate_limit_exceeded");
        reply.headers.emplace_back("retry-after-ms", "800");
        return reply;
    });
    chat_client* shared = nullptr;
    const auto send = [&shared](request_kind kind) {
        if (kind == request_kind::chat) {
            EXPECT_EQ(shared->complete(small_request(), "chunk 1 of 1", {}), "the summary");
        } else {
            EXPECT_EQ(list_models(shared->exchange()), std::vector<std::string>{"gpt-4o"});
        }
    };
    std::vector<long> waits;
    client_hooks hooks = recorder().hooks();
    hooks.sleep = [&](milliseconds wait) {
        waits.push_back(wait.count());
        if (waits.size() == 1) send(other);
    };
    chat_client client(settings_for(service.base_url()), hooks);
    shared = &client;
    send(limited);
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], 800);  // the rate-limited request's own wait
    EXPECT_GT(waits[1], 700);  // the other request waits for the same pause
    EXPECT_LE(waits[1], 800);
    EXPECT_EQ(service.request_count(), 3u);
}

INSTANTIATE_TEST_SUITE_P(rate_limited, shared_pause, ::testing::Values(request_kind::chat, request_kind::listing),
                         [](const auto& info) {
                             return std::string(info.param == request_kind::chat ? "chat" : "listing");
                         });

}  // namespace
}  // namespace velloquin::testing

// Which failures the client reports as service_unusable (every later request
// would meet them too), and what each request costs as its observer hears it.

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/run_error.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"

namespace velloquin::testing {
namespace {

fake_reply with_location(fake_reply reply) {
    reply.headers.emplace_back("Location", "https://elsewhere.example/v1/chat/completions");
    return reply;
}

fake_reply without_choices() {
    fake_reply reply;
    reply.body = "{\"choices\": []}";
    return reply;
}

struct failure_case {
    const char* name;
    fake_reply reply;
    bool unusable;       // every request would fail this way
    const char* phrase;  // part of the unchanged error line
};

class ServiceUnusable : public ::testing::TestWithParam<failure_case> {};

TEST_P(ServiceUnusable, NamesTheFailuresEveryRequestWouldMeet) {
    const failure_case& c = GetParam();
    fake_service service([&c](const recorded_request&, std::size_t) { return c.reply; });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    try {
        client.complete(small_request(), "chunk 1 of 2", record.observer());
        ADD_FAILURE() << "no error";
    } catch (const run_error& e) {
        EXPECT_EQ(dynamic_cast<const service_unusable*>(&e) != nullptr, c.unusable) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.phrase), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ServiceUnusable,
    ::testing::Values(
        failure_case{"refused_key",
                     error_reply(401, "Incorrect API key provided.", "invalid_request_error", "invalid_api_key"), true,
                     "HTTP 401: the service rejected the API key"},
        failure_case{"not_allowed",
                     error_reply(403, "Country, region, or territory not supported", "request_forbidden",
                                 "unsupported_country_region_territory"),
                     true, "HTTP 403: Country, region, or territory not supported"},
        failure_case{"unknown_model",
                     error_reply(404, "The model `gpt-9` does not exist.", "invalid_request_error", "model_not_found"),
                     true, "is not available to this account"},
        failure_case{
            "wrong_address",
            error_reply(404, "Unknown request URL: POST /v1/chat/completions.", "invalid_request_error", "unknown_url"),
            true, "check base_url"},
        failure_case{"redirect", with_location(error_reply(301, "Moved", "redirect")), true,
                     "the service answered with a redirect"},
        failure_case{"no_quota",
                     error_reply(429, "You exceeded your current quota.", "insufficient_quota", "insufficient_quota"),
                     true, "the account is out of quota"},
        failure_case{"overloaded_after_retries", error_reply(503, "Overloaded.", "server_error"), false,
                     "HTTP 503 after 3 attempts"},
        failure_case{"rate_limited_after_retries",
                     error_reply(429, "Rate limit reached.", "requests", "rate_limit_exceeded"), false, "rate limited"},
        failure_case{"bad_request",
                     error_reply(400, "This model's maximum context length is 4097 tokens.", "invalid_request_error",
                                 "context_length_exceeded"),
                     false, "maximum context length"},
        failure_case{"no_answer", without_choices(), false, "HTTP 200 but"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceUnusable, NoConnectionAfterTheRetriesIsOne) {
    recorder record;
    chat_client client(settings_for("http://127.0.0.1:1/v1"), record.hooks());
    try {
        client.complete(small_request(), "final essay", record.observer());
        ADD_FAILURE() << "no error";
    } catch (const service_unusable& e) {
        EXPECT_NE(std::string(e.what()).find("could not connect to 127.0.0.1"), std::string::npos) << e.what();
    }
    EXPECT_EQ(record.retries().size(), 2u);
}

// The observer hears each request that went out and each answer's usage, as
// the client's totals count them.
TEST(RequestCost, TheObserverHearsWhatTheTotalsCount) {
    fake_service service([](const recorded_request&, std::size_t index) {
        if (index == 0) return error_reply(503, "Overloaded.", "server_error");
        return completion_reply("fine", 7, 3);
    });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    std::atomic<long> sent{0}, prompt{0}, completion{0};
    request_observer observer;
    observer.sent = [&] { ++sent; };
    observer.used = [&](long prompt_tokens, long completion_tokens) {
        prompt += prompt_tokens;
        completion += completion_tokens;
    };
    EXPECT_EQ(client.complete(small_request(), "chunk 1 of 2", observer), "fine");
    EXPECT_EQ(client.complete(small_request(), "chunk 2 of 2", {}), "fine");  // another observer's request
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(prompt, 7);
    EXPECT_EQ(completion, 3);
    EXPECT_EQ(client.totals().requests, 3);
    EXPECT_EQ(client.totals().prompt_tokens, 14);
}

}  // namespace
}  // namespace velloquin::testing

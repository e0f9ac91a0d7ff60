// How the client deals with what the service does: retries and their waits,
// parameter adaptation, answers that are not answers, one-line errors that
// never hold the API key.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

#include <ostream>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"

namespace velloquin::testing {
namespace {

using std::chrono::milliseconds;

// Takes the reply by value and returns the changed copy, so the shared replies below stay as they
// are and calls can be nested: the retry_after_ms_wins row adds two headers to one reply this way.
// with_delay and dropped work alike.
fake_reply with_header(fake_reply reply, const std::string& name, const std::string& value) {
    reply.headers.emplace_back(name, value);
    return reply;
}

// The delay is what trips the client's time bounds in the stall rows: 5000 ms against a bound of
// 300 ms.
fake_reply with_delay(fake_reply reply, milliseconds delay) {
    reply.delay = delay;
    return reply;
}

// Marks an otherwise good reply; the rows using it expect the client to see a closed connection
// and retry, although the reply's status is a success.
fake_reply dropped(fake_reply reply) {
    reply.drop_connection = true;
    return reply;
}

// Sets the body exactly as given, so rows can send HTML, plain text, nothing at all or JSON
// without usable content, under a status of their choice.
fake_reply raw(int status, const std::string& body, const std::string& content_type = "application/json") {
    fake_reply reply;
    reply.status = status;
    reply.body = body;
    reply.content_type = content_type;
    return reply;
}

const fake_reply ok = completion_reply("the summary");
const fake_reply overloaded = error_reply(503, "The engine is currently overloaded.", "server_error");
// Has CR LF line breaks, so a client that pasted the body unchanged into its error would break the
// one-line check.
const std::string html_502 =
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1>"
    "</center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
// The refusal names the field in its last argument and the replacement in its message; the client
// must answer by renaming the field, not by waiting and sending the same body again.
const fake_reply max_tokens_refused = error_reply(
    400, "Unsupported parameter: 'max_tokens' is not supported with this model. Use 'max_completion_tokens' instead.",
    "invalid_request_error", "unsupported_parameter", "max_tokens");
// No code and no field name are passed here, so the message text is what tells the client which
// field was refused.
const fake_reply stream_options_refused =
    error_reply(400, "Unrecognized request argument supplied: stream_options", "invalid_request_error");
// Carries the same code as temperature_refused, so the code alone cannot tell the client which
// field to drop.
const fake_reply stream_refused =
    error_reply(400, "Unsupported value: 'stream' does not support true with this model. Supported values are: false.",
                "invalid_request_error", "unsupported_value", "stream");
const fake_reply temperature_refused = error_reply(
    400,
    "Unsupported value: 'temperature' does not support 0.7 with this model. Only the default (1) value is supported.",
    "invalid_request_error", "unsupported_value", "temperature");

// Requests other than a look at the model list (which follows a missing model).
std::size_t chat_requests(const fake_service& service) {
    const auto requests = service.requests();
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [](const recorded_request& r) { return !asks_for_models(r); }));
}

// One behaviour of the service and what the client must make of it.
struct behaviour {
    std::string name;
    std::vector<fake_reply> replies;  // reply i answers attempt i; the last one repeats
    // Checked twice, against what the service received and against the client's own totals; a look
    // at the model list is in neither count.
    std::size_t attempts;
    // One entry for each retry, so one fewer than `attempts`. Without a usable header the wait is
    // 500 ms and then doubles, giving 500 and 1000 for three attempts.
    std::vector<long> waits_ms;  // with the random factor fixed at 1
    std::optional<std::string> answer;
    std::vector<std::string> error_parts;  // when no answer: all of these in the message
    // The second duration bounds silence and the third the whole request, as the rows that set
    // them show: 300 ms in second place yields "sent nothing for 300 ms", in third place "within
    // 300 ms".
    transfer_limits limits = recorder::small_limits();
};

void PrintTo(const behaviour& c, std::ostream* out) { *out << c.name; }

class service_behaviour : public ::testing::TestWithParam<behaviour> {};

TEST_P(service_behaviour, ends_in_the_expected_attempts_waits_and_result) {
    const behaviour& b = GetParam();
    // Past the end of the list the last reply repeats: with {overloaded} alone, requests 0, 1 and
    // 2 all get element 0. The list must not be empty, since size() - 1 would then wrap around.
    fake_service service(
        [&b](const recorded_request&, std::size_t index) { return b.replies[std::min(index, b.replies.size() - 1)]; });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks(b.limits));

    // Stays unset when complete throws, which is how the checks below tell an error from an empty
    // answer.
    std::optional<std::string> answer;
    std::string error;
    try {
        answer = client.complete(small_request(), "chunk 2 of 5", record.observer());
    } catch (const run_error& failure) {
        error = failure.what();
    }

    EXPECT_EQ(chat_requests(service), b.attempts);
    EXPECT_EQ(record.waits(), b.waits_ms);
    EXPECT_EQ(client.totals().requests, static_cast<long>(b.attempts));
    const auto notices = record.retries();
    // Fatal, because the loop indexes waits_ms by the position of a notice.
    ASSERT_EQ(notices.size(), b.waits_ms.size());
    for (std::size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].operation, "chunk 2 of 5");
        EXPECT_EQ(notices[i].retry, static_cast<int>(i) + 1);
        EXPECT_EQ(notices[i].wait.count(), b.waits_ms[i]);
    }
    if (b.answer) {
        EXPECT_EQ(answer, b.answer) << error;
        return;
    }
    // Fatal, because the checks below read `error`, which stays empty when an answer came.
    ASSERT_FALSE(answer.has_value()) << *answer;
    // Bodies such as html_502 hold line breaks, which must be gone by the time their text reaches
    // the message.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find(test_api_key), std::string::npos) << error;
    // rfind with start position 0 can match only at the beginning, so this requires the
    // operation's name as a prefix rather than anywhere in the text.
    EXPECT_EQ(error.rfind("chunk 2 of 5: ", 0), 0u) << error;
    for (const std::string& part : b.error_parts) EXPECT_NE(error.find(part), std::string::npos) << error;
}

// Three attempts are the limit, so a lasting failure has two waits. Statuses 408, 409, 429, 502
// and 503 are retried, but a 429 with insufficient_quota is not, and x-should-retry overrides the
// status in both directions. Retry-After is in seconds, so 1 gives 1000 ms; a retry-after-ms of
// 250 beats a Retry-After of 7; 120 seconds is above the accepted minute, so the wait falls back
// to 500 ms. A status of 200 without usable content ends after one attempt.
INSTANTIATE_TEST_SUITE_P(
    table, service_behaviour,
    ::testing::Values(
        behaviour{"rate_limited_with_retry_after_then_success",
                  {with_header(error_reply(429, "Rate limit reached for requests", "requests", "rate_limit_exceeded"),
                               "Retry-After", "1"),
                   ok},
                  2,
                  {1000},
                  "the summary",
                  {}},
        behaviour{"retry_after_ms_wins",
                  {with_header(with_header(error_reply(429, "slow down", "requests"), "retry-after-ms", "250"),
                               "Retry-After", "7"),
                   ok},
                  2,
                  {250},
                  "the summary",
                  {}},
        behaviour{"retry_after_above_a_minute_is_ignored",
                  {with_header(error_reply(429, "slow down", "requests"), "Retry-After", "120"), ok},
                  2,
                  {500},
                  "the summary",
                  {}},
        behaviour{"server_errors_then_success", {overloaded, overloaded, ok}, 3, {500, 1000}, "the summary", {}},
        behaviour{"server_errors_three_times",
                  {overloaded},
                  3,
                  {500, 1000},
                  std::nullopt,
                  {"HTTP 503", "The engine is currently overloaded.", "3 attempts"}},
        behaviour{"rate_limited_three_times",
                  {error_reply(429, "Rate limit reached", "requests", "rate_limit_exceeded")},
                  3,
                  {500, 1000},
                  std::nullopt,
                  {"HTTP 429", "rate limited", "Rate limit reached", "rate_limit_exceeded", "3 attempts"}},
        behaviour{"timeout_and_conflict_statuses_are_retried",
                  {error_reply(408, "timeout", "server_error"), error_reply(409, "conflict", "server_error"), ok},
                  3,
                  {500, 1000},
                  "the summary",
                  {}},
        behaviour{"bad_request_is_not_retried",
                  {error_reply(400, "'messages' must contain the word 'json'", "invalid_request_error", "invalid_value",
                               "messages")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 400", "'messages' must contain the word 'json'", "invalid_value"}},
        behaviour{"stream_refused_for_a_request_that_does_not_stream",
                  {stream_refused},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 400", "'stream' does not support true"}},
        behaviour{"rejected_key_says_where_config_is",
                  {error_reply(401, "Incorrect API key provided: sk-test-***1bC3dE.", "invalid_request_error",
                               "invalid_api_key")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 401", "rejected the API key", "Incorrect API key provided", test_config_path}},
        behaviour{"unknown_model_names_it_and_the_keys",
                  {error_reply(404, "The model `gpt-3.5-turbo` does not exist or you do not have access to it.",
                               "invalid_request_error", "model_not_found")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 404", "\"gpt-3.5-turbo\"", "chunk_model", "final_model", test_config_path, "model_not_found"}},
        behaviour{"out_of_quota_is_not_retried",
                  {error_reply(429, "You exceeded your current quota, please check your plan and billing details.",
                               "insufficient_quota", "insufficient_quota")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 429", "out of quota", "You exceeded your current quota"}},
        behaviour{"should_retry_false_stops_a_server_error",
                  {with_header(error_reply(500, "internal", "server_error"), "x-should-retry", "false"), ok},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 500", "internal"}},
        behaviour{"should_retry_true_retries_a_client_error",
                  {with_header(error_reply(400, "try again", "invalid_request_error"), "x-should-retry", "true"), ok},
                  2,
                  {500},
                  "the summary",
                  {}},
        behaviour{"dropped_connection_then_success", {dropped(ok), ok}, 2, {500}, "the summary", {}},
        behaviour{"dropped_connection_three_times",
                  {dropped(ok)},
                  3,
                  {500, 1000},
                  std::nullopt,
                  {"127.0.0.1", "closed", "3 attempts"}},
        behaviour{"stall_past_the_bound_then_success",
                  {with_delay(ok, milliseconds(5000)), ok},
                  2,
                  {500},
                  "the summary",
                  {},
                  {milliseconds(2000), milliseconds(300), milliseconds(10000)}},
        behaviour{"stalls_three_times",
                  {with_delay(ok, milliseconds(5000))},
                  3,
                  {500, 1000},
                  std::nullopt,
                  {"127.0.0.1 sent nothing for 300 ms", "3 attempts"},
                  {milliseconds(2000), milliseconds(300), milliseconds(10000)}},
        behaviour{"no_answer_within_the_total_bound",
                  {with_delay(ok, milliseconds(5000))},
                  3,
                  {500, 1000},
                  std::nullopt,
                  {"127.0.0.1", "within 300 ms", "3 attempts"},
                  {milliseconds(2000), milliseconds(5000), milliseconds(300)}},
        behaviour{"html_error_page",
                  {raw(502, html_502, "text/html")},
                  3,
                  {500, 1000},
                  std::nullopt,
                  {"HTTP 502", "502 Bad Gateway"}},
        behaviour{"html_page_with_success_status",
                  {raw(200, html_502, "text/html")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 200", "not JSON", "<html>"}},
        behaviour{"empty_choices",
                  {raw(200, R"({"id":"x","object":"chat.completion","created":1,"model":"m","choices":[]})")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 200", "choices is empty"}},
        behaviour{"content_null",
                  {raw(200, R"({"choices":[{"index":0,"message":{"role":"assistant","content":null,)"
                            R"("refusal":null},"finish_reason":"content_filter","logprobs":null}]})")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 200", "no text content", "content_filter"}},
        behaviour{"content_not_a_string",
                  {raw(200, R"({"choices":[{"message":{"content":42}}]})")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 200", "no text content"}},
        behaviour{"empty_body_with_success_status", {raw(200, "")}, 1, {}, std::nullopt, {"HTTP 200", "empty"}},
        behaviour{"wrong_endpoint",
                  {raw(404, "404 page not found", "text/plain")},
                  1,
                  {},
                  std::nullopt,
                  {"HTTP 404", "404 page not found", "/v1/chat/completions", "base_url"}}),
    [](const auto& info) { return info.param.name; });

// The usual waits of 500 and 1000 ms are multiplied by the factor: 0.75 gives 375 and 750.
TEST(service_behaviour, waits_shrink_with_the_random_factor) {
    fake_service service([](const recorded_request&, std::size_t) { return overloaded; });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks(recorder::small_limits(), 0.75));
    EXPECT_THROW(client.complete(small_request(), "final essay", record.observer()), run_error);
    EXPECT_EQ(record.waits(), (std::vector<long>{375, 750}));
}

// The service fails requests 0 and 1, so there are three bodies to compare; a retry must repeat
// the first request byte for byte.
TEST(service_behaviour, every_attempt_sends_the_identical_body) {
    fake_service service([](const recorded_request&, std::size_t index) { return index < 2 ? overloaded : ok; });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    client.complete(small_request(), "condensing", record.observer());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(requests[2].body, requests[0].body);
}

TEST(service_behaviour, unreachable_host_is_named_after_three_attempts) {
    int closed_port = 0;
    {
        fake_service gone([](const recorded_request&, std::size_t) { return ok; });
        // Read inside the block: once the service is destroyed nothing listens on this port, so
        // each of the three attempts fails to connect.
        closed_port = gone.port();
    }
    recorder record;
    chat_client client(settings_for("http://127.0.0.1:" + std::to_string(closed_port) + "/v1"), record.hooks());
    try {
        client.complete(small_request(), "chunk 1 of 3", record.observer());
        FAIL() << "no error";
    } catch (const run_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("chunk 1 of 3: could not connect to 127.0.0.1"), std::string::npos) << message;
        EXPECT_NE(message.find("3 attempts"), std::string::npos) << message;
    }
    EXPECT_EQ(record.waits(), (std::vector<long>{500, 1000}));
    ASSERT_EQ(record.retries().size(), 2u);
    EXPECT_EQ(record.retries()[0].reason, "connection failed");
}

// A form the service refuses, the re-sent form, and what later requests send.
struct adaptation_case {
    std::string name;
    // Refusals in the order the service gives them; after the last one it answers `ok`.
    std::vector<fake_reply> replies;
    // This list and the next are checked against the body of the last request, so they describe
    // the form after every adaptation, not after the first.
    std::vector<std::string> present_in_resent;
    std::vector<std::string> absent_from_resent;
    // Searched for in the first notice only, so in rows with two refusals it belongs to the first
    // one.
    std::string notice_part;
    bool stream = false;  // the request asks for a streamed answer
};

void PrintTo(const adaptation_case& c, std::ostream* out) { *out << c.name; }

class parameter_adaptation : public ::testing::TestWithParam<adaptation_case> {};

// Runs the same request twice on one client. The first call has to work through the refusals; the
// second has to start from the form that was accepted, which shows that the client, not the single
// call, remembers it.
TEST_P(parameter_adaptation, resends_once_and_keeps_the_form) {
    const adaptation_case& c = GetParam();
    // Unlike in the behaviour table, going past the list gives success rather than the last reply
    // again.
    fake_service service(
        [&c](const recorded_request&, std::size_t index) { return index < c.replies.size() ? c.replies[index] : ok; });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    chat_request request = small_request("gpt-5-mini");
    request.stream = c.stream;
    EXPECT_EQ(client.complete(request, "chunk 1 of 2", record.observer()), "the summary");
    // Each refusal costs one request and the accepted form one more: two refusals make three
    // requests.
    const std::size_t first_request_attempts = c.replies.size() + 1;
    ASSERT_EQ(service.request_count(), first_request_attempts);
    // Changing the form is not a retry after a failure, so it has to happen without any wait.
    EXPECT_TRUE(record.waits().empty());

    client.complete(request, "chunk 2 of 2", record.observer());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), first_request_attempts + 1) << "the adapted form is sent at once later";
    // The index is that of the first call's last, accepted request. Equal bodies also show that
    // the operation name, which differs between the two calls, is not part of what is sent.
    EXPECT_EQ(requests[first_request_attempts - 1].body, requests.back().body);
    const nlohmann::json resent = nlohmann::json::parse(requests.back().body);
    for (const auto& field : c.present_in_resent) EXPECT_TRUE(resent.contains(field)) << field;
    for (const auto& field : c.absent_from_resent) EXPECT_FALSE(resent.contains(field)) << field;
    // Only rows that refuse max_tokens end with this field; the rename must carry the number over
    // unchanged.
    if (resent.contains("max_completion_tokens")) {
        EXPECT_EQ(resent["max_completion_tokens"], 200);
    }

    const auto notices = record.notices();
    ASSERT_EQ(notices.size(), c.replies.size()) << "one notice per adaptation, however many requests";
    EXPECT_NE(notices.front().find(c.notice_part), std::string::npos) << notices.front();
}

// Refusing stream drops stream_options with it, while refusing stream_options alone leaves stream
// in place. Rows that omit the last value keep `stream` false. In both_one_after_the_other the
// first form meets max_tokens_refused, the renamed form meets temperature_refused and the third is
// accepted, which makes three requests, two notices and no wait.
INSTANTIATE_TEST_SUITE_P(forms, parameter_adaptation,
                         ::testing::Values(adaptation_case{"max_tokens_becomes_max_completion_tokens",
                                                           {max_tokens_refused},
                                                           {"max_completion_tokens", "temperature", "n"},
                                                           {"max_tokens"},
                                                           "max_completion_tokens"},
                                           adaptation_case{"temperature_is_dropped",
                                                           {temperature_refused},
                                                           {"max_tokens"},
                                                           {"temperature"},
                                                           "temperature"},
                                           adaptation_case{"both_one_after_the_other",
                                                           {max_tokens_refused, temperature_refused},
                                                           {"max_completion_tokens"},
                                                           {"max_tokens", "temperature"},
                                                           "max_completion_tokens"},
                                           adaptation_case{"stream_options_are_dropped",
                                                           {stream_options_refused},
                                                           {"stream", "max_tokens"},
                                                           {"stream_options"},
                                                           "stream_options",
                                                           true},
                                           adaptation_case{"stream_is_dropped",
                                                           {stream_refused},
                                                           {"max_tokens", "temperature"},
                                                           {"stream", "stream_options"},
                                                           "without streaming",
                                                           true},
                                           adaptation_case{"stream_options_then_stream",
                                                           {stream_options_refused, stream_refused},
                                                           {"max_tokens"},
                                                           {"stream", "stream_options"},
                                                           "stream_options",
                                                           true}),
                         [](const auto& info) { return info.param.name; });

// The service goes on refusing max_tokens after the field has been renamed. Request 1 is refused
// and adapted, request 2 is refused again and ends in an error; without that stop the client would
// keep resending.
TEST(parameter_adaptation, a_second_refusal_of_the_same_field_is_an_error) {
    fake_service service([](const recorded_request&, std::size_t) { return max_tokens_refused; });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    EXPECT_THROW(client.complete(small_request(), "final essay", record.observer()), run_error);
    EXPECT_EQ(service.request_count(), 2u);
}

TEST(parameter_adaptation, untouched_when_the_service_accepts_the_fields) {
    fake_service service([](const recorded_request&, std::size_t) { return ok; });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    client.complete(small_request(), "final essay", record.observer());
    // Compared as text, so the order of the fields and the way 0.7 is written count too, and a
    // field sent needlessly, such as stream, fails the test.
    EXPECT_EQ(service.requests()[0].body,
              R"({"model":"gpt-3.5-turbo","messages":[{"role":"system","content":"system"},)"
              R"({"role":"user","content":"user"}],"max_tokens":200,"n":1,"temperature":0.7})");
    EXPECT_TRUE(record.notices().empty());
}

TEST(api_key, never_appears_in_an_error_even_when_the_service_echoes_it) {
    // The key sits in a different place in each reply: the error message, the error code as well
    // as the message, a page title, a plain body with status 200, and a refusal text. Each is a
    // text that the client may quote in its error.
    const std::vector<fake_reply> echoes = {
        error_reply(401, std::string("Incorrect API key provided: ") + test_api_key, "invalid_request_error",
                    "invalid_api_key"),
        error_reply(400, std::string("bad request from ") + test_api_key, "invalid_request_error", test_api_key),
        raw(500, std::string("<html><title>Error for ") + test_api_key + "</title></html>", "text/html"),
        raw(200, std::string("key=") + test_api_key, "text/plain"),
        raw(200, std::string(R"({"choices":[{"message":{"content":null,"refusal":")") + test_api_key + R"("}}]})"),
    };
    // A new service and client for each reply keep one case from affecting the next.
    for (const fake_reply& echo : echoes) {
        fake_service service([&echo](const recorded_request&, std::size_t) { return echo; });
        recorder record;
        chat_client client(settings_for(service.base_url()), record.hooks());
        try {
            client.complete(small_request(), "final essay", record.observer());
            ADD_FAILURE() << "no error for " << echo.body;
        } catch (const run_error& error) {
            EXPECT_EQ(std::string(error.what()).find(test_api_key), std::string::npos) << error.what();
        }
    }
}

// Four requests serve three calls: index 0 is a 503, which counts as a request but brings no
// tokens, indexes 1 and 2 report 101 and 102 prompt tokens, and index 3 has no usage, which adds
// nothing and leaves usage_seen set.
TEST(totals, count_requests_and_sum_the_usage) {
    fake_service service([](const recorded_request&, std::size_t index) {
        if (index == 0) return overloaded;
        if (index == 3) return raw(200, R"({"choices":[{"message":{"content":"no usage here"}}]})");
        return completion_reply("fine", 100 + static_cast<int>(index), 20);
    });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    for (int i = 0; i < 3; ++i) client.complete(small_request(), "chunk", record.observer());
    const chat_totals totals = client.totals();
    EXPECT_EQ(totals.requests, 4);
    EXPECT_EQ(totals.prompt_tokens, 101 + 102);
    EXPECT_EQ(totals.completion_tokens, 40);
    EXPECT_TRUE(totals.usage_seen);
}

TEST(totals, report_no_usage_when_no_answer_had_any) {
    fake_service service([](const recorded_request&, std::size_t) {
        return raw(200, R"({"choices":[{"message":{"content":"plain"}}]})");
    });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    client.complete(small_request(), "chunk", record.observer());
    // This flag tells "no numbers were reported" from "zero tokens were used", which the sums
    // alone cannot.
    EXPECT_FALSE(client.totals().usage_seen);
    EXPECT_EQ(client.totals().requests, 1);
}

TEST(concurrency, several_threads_share_one_client) {
    // The first two requests to arrive get a 503, whichever threads sent them, so retries mix with
    // first attempts. Later replies echo the user's text, so an answer handed to the wrong thread
    // shows up.
    fake_service service([](const recorded_request& request, std::size_t index) {
        if (index < 2) return overloaded;
        const auto body = nlohmann::json::parse(request.body);
        return with_delay(completion_reply(body["messages"][1]["content"].get<std::string>(), 3, 2), milliseconds(20));
    });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    constexpr int thread_count = 4;
    // Sized before the threads start, so each thread writes its own element and no lock is needed.
    std::vector<std::string> answers(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // `t` is copied because the loop changes it while threads run; the rest is shared by
        // reference and outlives the threads because of the join below.
        threads.emplace_back([&, t] {
            chat_request request = small_request();
            request.user_content = "text " + std::to_string(t);
            answers[t] = client.complete(request, "chunk " + std::to_string(t + 1), record.observer());
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < thread_count; ++t) EXPECT_EQ(answers[t], "text " + std::to_string(t));
    const chat_totals totals = client.totals();
    // Four answers and two 503 replies make six requests on both sides, while the tokens come from
    // the four answers only: 4 times 3 is 12.
    EXPECT_EQ(totals.requests, static_cast<long>(service.request_count()));
    EXPECT_EQ(totals.prompt_tokens, 3 * thread_count);
}

TEST(concurrency, a_rate_limit_pauses_every_request_of_the_client) {
    fake_service service([](const recorded_request&, std::size_t index) {
        if (index == 0) {
            fake_reply limited = error_reply(429, "Rate limit reached.", "requests", "rate_limit_exceeded");
            limited.headers.emplace_back("retry-after-ms", "800");
            return limited;
        }
        return completion_reply("fine");
    });
    // While the rate-limited request waits, another request of the same
    // client starts: it must wait out the same pause before it is sent.
    std::vector<long> waits;
    // The sleep hook needs the client, but the client is built from the hooks, so the hook goes
    // through a pointer that is set before the first call.
    chat_client* shared = nullptr;
    bool second_started = false;
    client_hooks hooks = recorder().hooks();
    // Records the wait without sleeping, so almost no time passes between the two waits. The first
    // wait starts the second request from inside the hook, while the pause begun by the 429 is
    // still running.
    hooks.sleep = [&](milliseconds wait) {
        waits.push_back(wait.count());
        // exchange sets the flag before the nested call, whose own wait comes back into this hook
        // and would otherwise start yet another request.
        if (!std::exchange(second_started, true)) {
            EXPECT_EQ(shared->complete(small_request(), "chunk 2 of 2", {}), "fine");
        }
    };
    chat_client client(settings_for(service.base_url()), hooks);
    shared = &client;
    EXPECT_EQ(client.complete(small_request(), "chunk 1 of 2", {}), "fine");
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], 800);  // the rate-limited request's own wait
    // The second request waits for what is left of the pause, which may be a little less than 800
    // ms; up to 100 ms are allowed for the time spent in between.
    EXPECT_GT(waits[1], 700);  // the other request waits for the same pause
    EXPECT_LE(waits[1], 800);
    EXPECT_EQ(service.request_count(), 3u);
}

// One request out at a time: the other waits for its place when the first
// is answered with a 429. The answer frees the place, but the pause it
// began must hold the waiting request too.
TEST(concurrency, a_request_waiting_for_its_place_waits_out_the_pause_a_429_began) {
    // Whichever thread gets the only place first receives the 429; the other request and the retry
    // both succeed.
    fake_service service([](const recorded_request&, std::size_t index) {
        if (index > 0) return completion_reply("fine");
        fake_reply limited = error_reply(429, "Rate limit reached.", "requests", "rate_limit_exceeded");
        limited.headers.emplace_back("retry-after-ms", "800");
        limited.delay = milliseconds(300);  // the other request is waiting for its place by then
        return limited;
    });
    // Both threads come to wait in the sleep hook, so `waits` needs a lock.
    std::mutex waits_mutex;
    std::vector<long> waits;
    client_hooks hooks = recorder().hooks();
    hooks.sleep = [&](milliseconds wait) {
        {
            const std::lock_guard lock(waits_mutex);
            waits.push_back(wait.count());
        }
        // Really sleeps, since the pause has to run out in real time here, and does so after the
        // lock is released so that both threads can wait at once.
        std::this_thread::sleep_for(wait);
    };
    chat_client client(settings_for(service.base_url()), hooks, 1);

    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&client] { EXPECT_EQ(client.complete(small_request(), "chunk", {}), "fine"); });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(service.request_count(), 3u);
    // One wait for each thread: the rate-limited one before its retry, the other before its first
    // request.
    ASSERT_EQ(waits.size(), 2u) << "the waiting request went out during the pause";
    for (const long wait : waits) EXPECT_LE(wait, 800);
}

// A request whose connection was lost waits before its retry; meanwhile its
// place is free for another request.
TEST(concurrency, a_lost_connection_frees_its_place_during_the_wait_for_a_retry) {
    fake_service service([](const recorded_request&, std::size_t index) {
        fake_reply reply = completion_reply("fine");
        // Only the first request to arrive loses its connection; the other request and the retry
        // succeed.
        reply.drop_connection = index == 0;
        return reply;
    });
    chat_client* shared = nullptr;
    std::future<std::string> other;
    client_hooks hooks = recorder().hooks();
    // Runs while the first request waits for its retry. Blocking here holds that retry back until
    // the other request is done, so the other's success shows that the place was given up.
    hooks.sleep = [&](milliseconds) {
        // `other` doubles as the mark for "already started", so a later wait launches nothing.
        if (other.valid()) return;
        // The other request, while the first waits for its retry. Bounded,
        // so that a place never freed fails the test instead of hanging it.
        other = std::async(std::launch::async, [&] { return shared->complete(small_request(), "chunk 2", {}); });
        // The time limit works because the other request runs on its own thread; called directly,
        // complete would block the hook itself if the place were still taken.
        EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the other request was kept waiting for the place of the one that lost its connection";
    };
    chat_client client(settings_for(service.base_url()), hooks, 1);
    shared = &client;

    EXPECT_EQ(client.complete(small_request(), "chunk 1", {}), "fine");
    // Shows that the hook ran; calling get() on a future without a state would be undefined.
    ASSERT_TRUE(other.valid());
    EXPECT_EQ(other.get(), "fine");
    // The lost request, the other one and the retry.
    EXPECT_EQ(service.request_count(), 3u);
}

TEST(cancellation, abandons_a_request_in_flight_and_a_pending_retry) {
    // The delays put the cancellation inside the second request: the 503 comes at once, the retry
    // follows after about 500 ms, its reply would take 5000 ms, and the flag is set at about 900
    // ms.
    fake_service service([](const recorded_request&, std::size_t index) {
        fake_reply reply = index == 0 ? error_reply(503, "Overloaded.", "server_error") : completion_reply("late");
        reply.delay = index == 0 ? milliseconds(0) : milliseconds(5000);
        return reply;
    });
    // Atomic because the canceller thread writes it while the client reads it.
    std::atomic<bool> cancelled{false};
    client_hooks hooks = recorder().hooks();
    // The wait has to take real time here, or the retry would not line up with the canceller's
    // clock.
    hooks.sleep = [](milliseconds wait) { std::this_thread::sleep_for(wait); };
    chat_client client(settings_for(service.base_url()), hooks);
    std::thread canceller([&] {
        std::this_thread::sleep_for(milliseconds(900));
        cancelled = true;
    });
    try {
        client.complete(small_request(), "chunk 3 of 9", {}, &cancelled);
        ADD_FAILURE() << "no error";
    } catch (const run_error& e) {
        EXPECT_NE(std::string(e.what()).find("cancelled"), std::string::npos) << e.what();
    }
    // Joined before `cancelled`, which the thread holds by reference, goes out of scope;
    // destroying a thread that is still joinable would end the program.
    canceller.join();
    // A third request would mean that the client retried after being cancelled.
    EXPECT_LE(service.request_count(), 2u);
}

}  // namespace
}  // namespace velloquin::testing

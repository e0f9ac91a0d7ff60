// What follows one attempt, decided without a network: retry after which
// wait, send a parameter in its other form, give up with which line, or stop.

#include "service/next_step.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velloquin {
namespace {

using std::chrono::milliseconds;
using action = next_step::action;

// Calls decide_next_step with a made-up attempt, the progress of its request and settings, and
// compares the step that comes back. answered() and failed() build the two basic outcomes, and
// streamed() and cut_to_deadline() add facts to one of them. The test body turns a row into a
// request form and a progress with a fixed clock, then checks just the fields that belong to the
// expected action. No wait is carried out, so rows with long waits cost no time.
constexpr const char* key = "sk-test-Q7fA9xLmZ2pR4tV8wY1bC3dE";
constexpr const char* password = "pw-Zq81Lm";
constexpr const char* config = "/home/reader/VelloQuin/config.ini";

// The key and the password inside base_url are planted so that rows can echo them in a service
// message and expect [redacted] in the line. The number of retries keeps its default, on which the
// rows with "after 3 attempts" depend.
service_settings settings() {
    service_settings result;
    result.api_key = key;
    result.base_url = std::string("http://reader:") + password + "@127.0.0.1:9/v1";
    result.config_path = config;
    return result;
}

// An empty code or param becomes JSON null and not an empty string, so rows that give only a
// message also cover null fields.
std::string error_body(const std::string& message, const std::string& code = "", const std::string& param = "") {
    const auto or_null = [](const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); };
    return nlohmann::json{{"error", {{"message", message}, {"param", or_null(param)}, {"code", or_null(code)}}}}.dump();
}

attempt_outcome answered(long status, const std::string& body = "", std::map<std::string, std::string> headers = {}) {
    attempt_outcome outcome;
    // The reply takes the headers before the body, the other way round from this function's
    // parameters.
    outcome.reply = {status, std::move(headers), body};
    return outcome;
}

attempt_outcome failed(transport_failure kind, const std::string& message) {
    attempt_outcome outcome;
    outcome.failure = transport_error(kind, message, kind != transport_failure::connect);
    return outcome;
}

// Sets three different endings: done is true for a stream read to its end, a failure text stands
// for one that broke on its content, and neither means it was cut off.
attempt_outcome streamed(attempt_outcome outcome, bool done, const std::string& failure = "") {
    outcome.streaming = true;
    outcome.stream_done = done;
    outcome.stream_failure = failure;
    return outcome;
}

// This flag alone separates the two silence rows with 400 ms left. With it the line says that no
// answer came within 15 min; without it the line keeps the silence message and adds why there was
// no further try.
attempt_outcome cut_to_deadline(attempt_outcome outcome) {
    outcome.cut_to_deadline = true;
    return outcome;
}

// Names the parameter in both the message and the param field. The stream_options row names it in
// the message alone and must be adapted too.
const std::string max_tokens_refused = error_body(
    "Unsupported parameter: 'max_tokens' is not supported with this model.", "unsupported_parameter", "max_tokens");
const std::string overloaded = error_body("The engine is currently overloaded.");

// The shape of the request behind the attempt, since the same refusal can lead to different steps:
// max_tokens is adapted for chat, but not for a listing or once it is already marked as refused.
enum class sent { chat, streamed_chat, listing, chat_without_max_tokens };

struct step_case {
    std::string name;
    attempt_outcome outcome;
    action what;
    // Left empty in a retry row, it is compared as -1, so a forgotten wait fails instead of
    // passing unnoticed.
    std::optional<long> wait_ms = std::nullopt;  // retry
    std::string reason_or_line = "";             // retry: the reason; give_up: the line; adapt: the parameter
    bool unusable = false;
    bool model_missing = false;
    // Retries already made before this attempt, so 2 means that the third attempt has just ended.
    int retries = 0;
    // Ten minutes, far more than the waits expected in the rows that keep this default.
    milliseconds time_left{600000};
    sent request = sent::chat;
    // A factor on the computed wait; 1.0 leaves it whole, so rows can state exact numbers.
    double jitter = 1.0;
};

void PrintTo(const step_case& c, std::ostream* out) { *out << c.name; }

class next_step_table : public ::testing::TestWithParam<step_case> {};

TEST_P(next_step_table, decides_what_follows_the_attempt) {
    const step_case& c = GetParam();
    chat_request form;
    form.model = "gpt-5-mini";
    form.stream = c.request == sent::streamed_chat;
    // Marks the parameter as already refused, so a second refusal must give up; adapting again
    // could go on without end.
    form.refused.max_tokens = c.request == sent::chat_without_max_tokens;
    request_progress progress;
    // The attempt number is one more than the retries, which is how retries = 2 leads to "after 3
    // attempts" in a line.
    progress.context = {"chunk 2 of 5", form.model, "http://127.0.0.1:9/v1/chat/completions", c.retries + 1};
    progress.retries = c.retries;
    progress.time_left = c.time_left;
    // 900000 ms is the 15 min quoted in the lines. It is the bound for the whole request, while
    // time_left is what remains of it.
    progress.bound = milliseconds(900000);
    progress.jitter = c.jitter;
    // A fixed clock makes dates computable: a Retry-After of 22:13:23 lies three seconds ahead and
    // must give a wait of 3000.
    progress.now = std::chrono::system_clock::from_time_t(1'700'000'000);  // Tue, 14 Nov 2023 22:13:20 GMT
    // A listing has no form, so there is nothing to adapt. Otherwise progress points at the local
    // form, which has to live until the decision is made.
    progress.form = c.request == sent::listing ? nullptr : &form;

    const next_step step = decide_next_step(c.outcome, progress, settings());

    // Fatal, so that the switch does not go on to compare fields of a different action.
    ASSERT_EQ(step.what, c.what);
    switch (c.what) {
        case action::retry:
            EXPECT_EQ(step.wait.count(), c.wait_ms.value_or(-1));
            EXPECT_EQ(step.reason, c.reason_or_line);
            break;
        case action::adapt:
            // Fatal as well, because the next line dereferences the pointer.
            ASSERT_NE(step.adaptation, nullptr);
            EXPECT_EQ(step.adaptation->parameter, c.reason_or_line);
            break;
        case action::give_up:
            // Compares the whole line and not a fragment, so label, status, attempt count,
            // redaction and advice are checked together.
            EXPECT_EQ(step.line, c.reason_or_line);
            EXPECT_EQ(step.unusable, c.unusable);
            EXPECT_EQ(step.model_missing, c.model_missing);
            break;
        case action::done:
        // These two carry nothing further to compare; the action itself was checked above.
        case action::cancelled: break;
    }
}

const std::string refused = "could not connect to 127.0.0.1: Connection refused";
const std::string closed = "the connection to 127.0.0.1 was closed before the answer was complete";
const std::string silent = "127.0.0.1 sent nothing for 2 min, so the request was abandoned";
// The tail expected when a retry would have been allowed but its wait does not fit into the time
// left.
const std::string not_tried_again =
    "; not tried again: one request may take at most 15 min, attempts and waits included";

// Waits double from 500: the first retry waits 500, the second 1000, and jitter 0.75 makes 500
// into 375. A service's own wait replaces that: "2" gives 2000, and retry-after-ms of 250 beats a
// retry-after of 7. A wait must fit the time left, so 500 against 400 ms, or 20 s against 10 s,
// gives up. Status alone does not decide: a 429 is normally retried but not with
// insufficient_quota, and x-should-retry: false stops a 500.
INSTANTIATE_TEST_SUITE_P(
    table, next_step_table,
    ::testing::Values(
        step_case{"answer_is_done", answered(200, "{}"), action::done},
        step_case{"stream_read_to_its_end_is_done_however_the_transfer_ended",
                  [] {
                      // Combines a dropped connection with a finished stream and status 200. The
                      // end marker has to win, or a complete answer would be requested again.
                      attempt_outcome outcome = streamed(failed(transport_failure::dropped, closed), true);
                      outcome.reply.status = 200;
                      return outcome;
                  }(),
                  action::done, std::nullopt, "", false, false, 0, milliseconds(600000), sent::streamed_chat},
        step_case{"stream_that_failed_gives_up_with_its_line",
                  streamed(answered(200), false, std::string("chunk 2 of 5: the service said ") + key), action::give_up,
                  std::nullopt, "chunk 2 of 5: the service said [redacted]"},
        step_case{"stream_cut_is_retried_as_a_lost_connection",
                  streamed(failed(transport_failure::dropped, closed), false), action::retry, 500, "connection lost",
                  false, false, 0, milliseconds(600000), sent::streamed_chat},
        step_case{"stream_stopped_because_it_failed_is_not_retried",
                  streamed(failed(transport_failure::other, "the answer from 127.0.0.1 was abandoned"), false,
                           "chunk 2 of 5: the answer stream holds an event that is not a chat answer"),
                  action::give_up, std::nullopt,
                  "chunk 2 of 5: the answer stream holds an event that is not a chat answer"},
        step_case{"no_connection_is_retried", failed(transport_failure::connect, refused), action::retry, 500,
                  "connection failed"},
        step_case{"dropped_connection_is_retried", failed(transport_failure::dropped, closed), action::retry, 1000,
                  "connection dropped", false, false, 1},
        step_case{"silence_is_retried_after_a_shorter_wait_with_jitter", failed(transport_failure::timeout, silent),
                  action::retry, 375, "timed out", false, false, 0, milliseconds(600000), sent::chat, 0.75},
        step_case{"no_connection_after_the_retries_makes_the_service_unusable",
                  failed(transport_failure::connect, refused), action::give_up, std::nullopt,
                  "chunk 2 of 5: " + refused + " (after 3 attempts)", true, false, 2},
        step_case{"other_transport_failure_is_not_retried",
                  failed(transport_failure::other, "the answer from 127.0.0.1 is larger than 64 MB"), action::give_up,
                  std::nullopt, "chunk 2 of 5: the answer from 127.0.0.1 is larger than 64 MB"},
        step_case{"cancel_stops", failed(transport_failure::cancelled, "the request was cancelled"), action::cancelled},
        step_case{"silence_with_no_time_left_says_the_request_ran_out_of_time",
                  cut_to_deadline(failed(transport_failure::timeout, silent)), action::give_up, std::nullopt,
                  "chunk 2 of 5: no answer within 15 min, attempts and waits included", false, false, 0,
                  milliseconds(400)},
        step_case{"silence_not_cut_short_names_why_it_was_not_tried_again", failed(transport_failure::timeout, silent),
                  action::give_up, std::nullopt, "chunk 2 of 5: " + silent + not_tried_again, false, false, 0,
                  milliseconds(400)},
        step_case{"server_error_is_retried", answered(503, overloaded), action::retry, 500, "HTTP 503"},
        step_case{"server_error_after_the_retries", answered(503, overloaded), action::give_up, std::nullopt,
                  "chunk 2 of 5: HTTP 503 after 3 attempts: The engine is currently overloaded.", false, false, 2},
        step_case{"retry_after_is_the_wait", answered(429, error_body("slow down"), {{"retry-after", "2"}}),
                  action::retry, 2000, "rate limited"},
        step_case{"retry_after_as_a_date_is_the_wait",
                  answered(429, error_body("slow down"), {{"retry-after", "Tue, 14 Nov 2023 22:13:23 GMT"}}),
                  action::retry, 3000, "rate limited"},
        step_case{"retry_after_ms_wins",
                  answered(429, error_body("slow down"), {{"retry-after-ms", "250"}, {"retry-after", "7"}}),
                  action::retry, 250, "rate limited"},
        step_case{"retry_after_beyond_the_time_left_gives_up",
                  answered(429, error_body("slow down"), {{"retry-after", "20"}}), action::give_up, std::nullopt,
                  "chunk 2 of 5: HTTP 429: rate limited: slow down" + not_tried_again, false, false, 0,
                  milliseconds(10000)},
        step_case{"should_retry_false_stops_a_server_error",
                  answered(500, error_body("internal"), {{"x-should-retry", "false"}}), action::give_up, std::nullopt,
                  "chunk 2 of 5: HTTP 500: internal"},
        step_case{"out_of_quota_is_not_retried",
                  answered(429, error_body("You exceeded your current quota.", "insufficient_quota")), action::give_up,
                  std::nullopt,
                  "chunk 2 of 5: HTTP 429: the account is out of quota: You exceeded your current quota. (code "
                  "insufficient_quota)",
                  true},
        step_case{"refused_key", answered(401, error_body(std::string("Incorrect API key provided: ") + key)),
                  action::give_up, std::nullopt,
                  "chunk 2 of 5: HTTP 401: the service rejected the API key: Incorrect API key provided: [redacted]; "
                  "check api_key in section [openai] of " +
                      std::string(config),
                  true},
        step_case{"missing_model_may_end_with_the_models_offered",
                  answered(404, error_body("The model `gpt-5-mini` does not exist.", "model_not_found")),
                  action::give_up, std::nullopt,
                  "chunk 2 of 5: HTTP 404: model \"gpt-5-mini\" is not available to this account: The model "
                  "`gpt-5-mini` does not exist. (code model_not_found); choose another with chunk_model (chunk and "
                  "condensing requests) or final_model (the final essay) in section [openai] of " +
                      std::string(config),
                  true, true},
        step_case{"local_server_naming_a_missing_model", answered(400, error_body("model \"llama9\" not found")),
                  action::give_up, std::nullopt, "chunk 2 of 5: HTTP 400: model \"llama9\" not found", false, true},
        step_case{"password_of_base_url_never_shows",
                  answered(400, error_body(std::string("no route for reader:") + password)), action::give_up,
                  std::nullopt, "chunk 2 of 5: HTTP 400: no route for reader:[redacted]"},
        step_case{"refused_max_tokens_is_adapted", answered(400, max_tokens_refused), action::adapt, std::nullopt,
                  "max_tokens"},
        step_case{"refused_max_tokens_again_gives_up", answered(400, max_tokens_refused), action::give_up, std::nullopt,
                  "chunk 2 of 5: HTTP 400: Unsupported parameter: 'max_tokens' is not supported with this model. "
                  "(code unsupported_parameter)",
                  false, false, 0, milliseconds(600000), sent::chat_without_max_tokens},
        step_case{"a_listing_has_no_parameters_to_adapt", answered(400, max_tokens_refused), action::give_up,
                  std::nullopt,
                  "chunk 2 of 5: HTTP 400: Unsupported parameter: 'max_tokens' is not supported with this model. "
                  "(code unsupported_parameter)",
                  false, false, 0, milliseconds(600000), sent::listing},
        step_case{"stream_options_named_in_the_message_are_adapted",
                  answered(400, error_body("Unrecognized request argument supplied: stream_options")), action::adapt,
                  std::nullopt, "stream_options", false, false, 0, milliseconds(600000), sent::streamed_chat},
        step_case{"stream_named_for_a_request_that_does_not_stream",
                  answered(400, error_body("'stream' does not support true", "unsupported_value", "stream")),
                  action::give_up, std::nullopt,
                  "chunk 2 of 5: HTTP 400: 'stream' does not support true (code unsupported_value)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velloquin

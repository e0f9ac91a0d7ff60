// A streaming request against a fake service that streams in chosen pieces,
// cuts its stream, sends errors inside it or does not stream at all.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/run_error.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"

namespace velloquin::testing {
namespace {

using std::chrono::milliseconds;

// Runs the chat client against a local fake service and checks the text shown piece by piece, the
// final answer or error, the retries and the usage totals. Most cases are rows of one table: the
// row's replies are served by attempt number, a transcript gathers the pieces and restarts, and
// the test compares both with the row. The constants here are cut from one complete event stream,
// so they depend on each other and on being defined in this order. Separate tests cover the
// request body, counting and cancellation.
const std::vector<std::string> words = {"The ", "paper ", "na\xC3\xAFve ", "\xF0\x9F\x93\x84 ",
                                        "studies cats.\n\nIt ends."};
// Must stay equal to the words above joined together, because rows compare it both with the shown
// pieces and with the returned answer.
const std::string essay = "The paper na\xC3\xAFve \xF0\x9F\x93\x84 studies cats.\n\nIt ends.";
// The two numbers are the prompt and completion tokens that the usage test expects back in the
// totals.
const std::string events = answer_events(words, 812, 96);
// The first two words, then the stream ends without "data: [DONE]".
const std::string unfinished = content_event("The ") + content_event("paper ");
// The first two words, then the third event cut inside its first two-byte character.
const std::string third_event = content_event("na\xC3\xAFve ");
// The character is the bytes C3 AF, and substr stops before AF, so the stream ends on a lone C3.
// This needs content_event to write the raw bytes: with an escaped character, find would return
// npos and the event would stay whole.
const std::string cut_in_a_character = unfinished + third_event.substr(0, third_event.find('\xAF'));
// The whole answer, its finish_reason and usage included, without "data: [DONE]".
const std::string events_without_done = events.substr(0, events.size() - std::string("data: [DONE]\n\n").size());
// The blank line at the end closes the event; without it the event would still be open when the
// stream ends.
const std::string error_event =
    R"(data: {"error":{"message":"The server had an error while processing your request.","type":"server_error","param":null,"code":null}})"
    "\n\n";

chat_request streaming_request() {
    chat_request request = small_request("gpt-4");
    request.max_tokens = 1200;
    request.stream = true;
    return request;
}

fake_reply whole_reply(const std::string& content_type, const std::string& body) {
    fake_reply reply;
    reply.content_type = content_type;
    reply.body = body;
    return reply;
}

// Takes the reply by value, so it can wrap a temporary in a table row and leaves a named reply
// unchanged.
fake_reply cut_short(fake_reply reply) {
    reply.drop_connection = true;
    return reply;
}

fake_reply with_content_type(fake_reply reply, const std::string& type) {
    reply.content_type = type;
    return reply;
}

// Whole UTF-8 sequences only (no check of the code points themselves).
bool is_whole_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length: C3 >> 5 is 6, so two bytes, and F0 >> 3
        // is 1E, so four. A continuation byte such as AF matches no case and gets 0, which rejects
        // a piece that starts in the middle of a character.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // A sequence that runs past the end is a character cut in two, the very thing the
        // transcript looks for. The check also keeps the loop below inside the string.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The pieces handed out, in order, with "|" where the answer restarted.
struct transcript {
    std::string text;
    bool whole_characters = true;
    // Both callbacks capture this, so the transcript has to stay in place and outlive the request
    // that uses them.
    answer_pieces pieces() {
        return {[this](const std::string& piece) {
                    // Once false, the flag stays false, so one bad piece among many good ones
                    // still fails the test. Empty pieces are ruled out separately, since
                    // is_whole_utf8 accepts an empty string.
                    whole_characters = whole_characters && !piece.empty() && is_whole_utf8(piece);
                    text += piece;
                },
                [this] { text += '|'; }};
    }
};

struct stream_behaviour {
    std::string name;
    // Must not be empty: the index is capped at size() - 1, which would wrap around for an empty
    // list.
    std::vector<fake_reply> replies;  // reply i answers attempt i; the last one repeats
    std::size_t attempts;
    // One entry for each retry, so a row with n attempts lists n - 1 reasons.
    std::vector<std::string> retry_reasons;
    // Differs from the answer after a restart: the shown text keeps the pieces of the abandoned
    // attempt, while the answer holds only the last one.
    std::string shown;  // the pieces, "|" at each restart
    // Without a value the row expects a run_error, and error_parts then lists what its text must
    // contain.
    std::optional<std::string> answer;
    std::vector<std::string> error_parts = {};
    transfer_limits limits = recorder::small_limits();
};

void PrintTo(const stream_behaviour& c, std::ostream* out) { *out << c.name; }

class streamed_answers : public ::testing::TestWithParam<stream_behaviour> {};

TEST_P(streamed_answers, show_pieces_and_end_in_the_expected_answer) {
    const stream_behaviour& b = GetParam();
    // Capping the index repeats the last reply, so a single cut reply can serve all three attempts
    // of a row. The parameter is captured by reference, which is fine because it lives as long as
    // the test.
    fake_service service(
        [&b](const recorded_request&, std::size_t index) { return b.replies[std::min(index, b.replies.size() - 1)]; });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks(b.limits));
    transcript shown;
    const answer_pieces pieces = shown.pieces();

    std::optional<std::string> answer;
    std::string error;
    try {
        // The failure is kept as text instead of ending the test, so that attempts, reasons and
        // shown pieces are checked for failing rows too.
        answer = client.complete(streaming_request(), "final essay", record.observer(), nullptr, &pieces);
    } catch (const run_error& failure) {
        error = failure.what();
    }

    EXPECT_EQ(service.request_count(), b.attempts);
    std::vector<std::string> reasons;
    for (const retry_notice& notice : record.retries()) reasons.push_back(notice.reason);
    EXPECT_EQ(reasons, b.retry_reasons);
    EXPECT_EQ(shown.text, b.shown);
    EXPECT_TRUE(shown.whole_characters);
    const auto requests = service.requests();
    // A retry has to repeat the request unchanged. With no requests recorded the loop does not
    // run, so front() is never called on an empty list.
    for (const auto& request : requests) EXPECT_EQ(request.body, requests.front().body) << "every attempt alike";
    if (b.answer) {
        // The error text is printed on a mismatch, since an unexpected run_error leaves the answer
        // without a value.
        EXPECT_EQ(answer, b.answer) << error;
        return;
    }
    ASSERT_FALSE(answer.has_value()) << *answer;
    // The error must fit on one line even when it quotes what the service sent.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // rfind from position 0 can match only at the start, so this tests for the prefix, which is
    // the label passed to complete.
    EXPECT_EQ(error.rfind("final essay: ", 0), 0u) << error;
    for (const std::string& part : b.error_parts) EXPECT_NE(error.find(part), std::string::npos) << error;
}

// What decides a retry here is how the stream ended. A stream cut before the answer was complete
// is asked again, up to three attempts, while an error event, an unreadable event or a non-JSON
// body with status 200 fails at once. An answer that already has its finish_reason counts as whole
// even without the closing marker. A restart is shown only if text was handed out before the cut:
// 20 bytes of the first event give no "|". Row names become test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    table, streamed_answers,
    ::testing::Values(
        stream_behaviour{"all_at_once", {streamed_reply(events)}, 1, {}, essay, essay},
        stream_behaviour{
            "one_byte_at_a_time_cutting_events_and_characters", {streamed_reply(events, {1})}, 1, {}, essay, essay},
        stream_behaviour{"pieces_of_several_sizes_with_pauses",
                         {streamed_reply(events, {7, 13, 5, 64}, milliseconds(1))},
                         1,
                         {},
                         essay,
                         essay},
        stream_behaviour{"crlf_lines_and_keep_alive_comments",
                         {streamed_reply(": keep-alive\r\n\r\n" + content_event("The ") + ": ping\r\n\r\n" +
                                             content_event("end.") + "data: [DONE]\r\n\r\n",
                                         {10})},
                         1,
                         {},
                         "The end.",
                         "The end."},
        stream_behaviour{"event_stream_sent_as_plain_text",
                         {with_content_type(streamed_reply(events, {100}), "text/plain")},
                         1,
                         {},
                         essay,
                         essay},
        stream_behaviour{"service_ignores_stream_and_answers_whole", {completion_reply(essay)}, 1, {}, essay, essay},
        stream_behaviour{
            "error_inside_the_stream",
            {streamed_reply(content_event("The ") + error_event, {20})},
            1,
            {},
            "The ",
            std::nullopt,
            {"the service ended its answer with an error", "The server had an error while processing your request."}},
        stream_behaviour{"event_that_is_not_json",
                         {streamed_reply(content_event("The ") + "data: <html><title>Bad Gateway</title>\n\n")},
                         1,
                         {},
                         "The ",
                         std::nullopt,
                         {"HTTP 200 but the answer stream holds an event", "<html>"}},
        stream_behaviour{"finish_reason_then_closed_without_done_is_complete",
                         {streamed_reply(events_without_done, {40})},
                         1,
                         {},
                         essay,
                         essay},
        stream_behaviour{"finish_reason_then_connection_dropped_is_complete",
                         {cut_short(streamed_reply(events_without_done, {40}))},
                         1,
                         {},
                         essay,
                         essay},
        stream_behaviour{"login_page_with_status_200_is_told_not_retried",
                         {whole_reply("text/html; charset=utf-8", "<html><head><title>Sign in</title></head></html>")},
                         1,
                         {},
                         "",
                         std::nullopt,
                         {"HTTP 200 but the answer is not JSON (it begins \"<html><head><title>Sign in"}},
        stream_behaviour{"gzip_body_nobody_asked_for_is_told_not_retried",
                         {whole_reply("application/octet-stream", std::string("\x1f\x8b\x08\x00\x00\x00", 6))},
                         1,
                         {},
                         "",
                         std::nullopt,
                         {"HTTP 200 but the answer is not JSON (it begins"}},
        stream_behaviour{"error_event_with_bytes_that_are_not_utf8",
                         {streamed_reply(content_event("The ") + "event: error\ndata: overloaded \xff\xfe now\n\n")},
                         1,
                         {},
                         "The ",
                         std::nullopt,
                         {"the service ended its answer with an error", "overloaded", "now"}},
        stream_behaviour{"ended_before_done_then_whole",
                         {streamed_reply(unfinished, {30}), streamed_reply(events)},
                         2,
                         {"connection lost"},
                         "The paper |" + essay,
                         essay},
        stream_behaviour{"connection_closed_inside_an_event_then_whole",
                         {cut_short(streamed_reply(cut_in_a_character, {50})), streamed_reply(events)},
                         2,
                         {"connection lost"},
                         "The paper |" + essay,
                         essay},
        stream_behaviour{"stall_inside_the_stream_then_whole",
                         {[] {
                              fake_reply reply = streamed_reply(unfinished);
                              // The 5000 ms pause outlasts the row's 300 ms limit, so the client
                              // gives up on this attempt although the closing marker would still
                              // come. The 10000 ms limit is longer than the pause and does not end
                              // the attempt first.
                              reply.stream.push_back({"data: [DONE]\n\n", milliseconds(5000)});
                              return reply;
                          }(),
                          streamed_reply(events)},
                         2,
                         {"connection lost"},
                         "The paper |" + essay,
                         essay,
                         {},
                         {milliseconds(2000), milliseconds(300), milliseconds(10000)}},
        stream_behaviour{"stall_after_done_still_completes",
                         {[] {
                             fake_reply reply = streamed_reply(events);
                             // Comes after the closing marker, so the answer is already complete.
                             // The text "late" must not show up in the pieces or the answer, and
                             // waiting for it must not cause a retry.
                             reply.stream.push_back({content_event("late"), milliseconds(5000)});
                             return reply;
                         }()},
                         1,
                         {},
                         essay,
                         essay},
        stream_behaviour{"cut_three_times",
                         {streamed_reply(unfinished)},
                         3,
                         {"connection lost", "connection lost"},
                         "The paper |The paper |The paper ",
                         std::nullopt,
                         {"the answer from 127.0.0.1 ended before it was complete", "3 attempts"}},
        stream_behaviour{"cut_before_any_text_restarts_nothing",
                         {cut_short(streamed_reply(events.substr(0, 20))), streamed_reply(events)},
                         2,
                         {"connection lost"},
                         essay,
                         essay},
        stream_behaviour{
            "server_error_before_the_stream_is_retried_as_today",
            {error_reply(503, "The engine is currently overloaded.", "server_error"), streamed_reply(events)},
            2,
            {"HTTP 503"},
            essay,
            essay}),
    [](const auto& info) { return info.param.name; });

TEST(streamed_request, adds_stream_fields_after_the_usual_ones) {
    fake_service service([](const recorded_request&, std::size_t) { return streamed_reply(events); });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    chat_request request = small_request();
    request.stream = true;
    // No pieces are passed: streaming is chosen by the request itself, not by whether someone
    // listens.
    client.complete(request, "final essay", record.observer());
    // Compared as text rather than as parsed JSON, because the order of the fields is part of what
    // is checked.
    EXPECT_EQ(service.requests()[0].body,
              R"({"model":"gpt-3.5-turbo","messages":[{"role":"system","content":"system"},)"
              R"({"role":"user","content":"user"}],"max_tokens":200,"n":1,"temperature":0.7,)"
              R"("stream":true,"stream_options":{"include_usage":true}})");
}

TEST(streamed_request, usage_of_the_stream_goes_into_the_totals) {
    fake_service service([](const recorded_request&, std::size_t) { return streamed_reply(events, {9}); });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    EXPECT_EQ(client.complete(streaming_request(), "final essay", record.observer()), essay);
    // The totals belong to the client, not to a single call, so they are read after the request
    // has finished.
    const chat_totals totals = client.totals();
    EXPECT_EQ(totals.requests, 1);
    EXPECT_TRUE(totals.usage_seen);
    EXPECT_EQ(totals.prompt_tokens, 812);
    EXPECT_EQ(totals.completion_tokens, 96);
}

TEST(streamed_request, every_request_that_left_is_counted_whatever_its_error_event_holds) {
    // The first request succeeds and later ones get an error event whose bytes are not valid
    // UTF-8: C3 must be followed by a continuation byte, which 28 is not, and FF never occurs in
    // UTF-8.
    fake_service service([](const recorded_request&, std::size_t index) {
        return index == 0 ? streamed_reply(events) : streamed_reply("event: error\ndata: \xc3\x28 \xff\n\n");
    });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    EXPECT_EQ(client.complete(streaming_request(), "final essay", record.observer()), essay);
    EXPECT_THROW(client.complete(streaming_request(), "final essay", record.observer()), run_error);
    // Two requests for two calls shows that the error event was not retried. The total below must
    // then be 2 as well, with the failed request counted although it gave no answer.
    EXPECT_EQ(service.request_count(), 2u);
    EXPECT_EQ(client.totals().requests, 2);
}

TEST(streamed_request, cancel_ends_a_stream_that_is_still_arriving) {
    fake_service service([](const recorded_request&, std::size_t) {
        fake_reply reply = streamed_reply(unfinished);
        // Keeps the connection open and silent for up to 30 seconds after the two words, so the
        // cancel finds a request that is only waiting.
        reply.stream.push_back({"data: [DONE]\n\n", milliseconds(30000)});
        return reply;
    });
    std::atomic<bool> cancelled{false};
    recorder record;
    // The two 60 second limits are longer than the 30 second pause, so no timeout should end the
    // request before the cancel does.
    chat_client client(settings_for(service.base_url()),
                       record.hooks({milliseconds(2000), milliseconds(60000), milliseconds(60000)}));
    // The cancel comes while the connection is idle, waiting for more.
    std::chrono::steady_clock::time_point cancelled_at;
    std::thread canceller;
    answer_pieces pieces;
    pieces.piece = [&](const std::string&) {
        // Only the first piece starts the thread. A second assignment to a thread that is still
        // joinable would call std::terminate.
        if (canceller.joinable()) return;
        canceller = std::thread([&] {
            // Gives the remaining text time to arrive, so the flag is set while the client waits
            // and not while it handles a piece.
            std::this_thread::sleep_for(milliseconds(200));
            // Must be written before the flag is set. The test reads it once the request has ended
            // through that flag and before the join, so the atomic store is what makes the time
            // visible to it.
            cancelled_at = std::chrono::steady_clock::now();
            cancelled = true;
        });
    };
    // A wrong or absent exception is recorded without leaving the test, so the join below is still
    // reached. Destroying a joinable thread would end the whole program.
    EXPECT_THROW(client.complete(streaming_request(), "final essay", record.observer(), &cancelled, &pieces),
                 run_cancelled);
    const auto took = std::chrono::steady_clock::now() - cancelled_at;
    // The thread refers to local variables, so it has to finish before they go. Had no piece
    // arrived, there would be no thread and join would throw.
    canceller.join();
    // The delay is printed and not checked, so a slow machine cannot fail the test on time alone.
    std::cout << "cancel to end of request: " << std::chrono::duration_cast<milliseconds>(took).count() << " ms\n";
    // A cancelled request must not be treated as a lost connection and sent again.
    EXPECT_EQ(service.request_count(), 1u);
}

}  // namespace
}  // namespace velloquin::testing

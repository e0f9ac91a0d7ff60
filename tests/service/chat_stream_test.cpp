// A streamed chat answer read as it arrives: pieces, usage, the end marker,
// the service's own error, and what is not a chat answer at all.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "service/chat_stream.h"

namespace velloquin {
namespace {

// Feeds hand-built event streams to chat_stream one byte at a time and compares the pieces handed
// out, the end state and the kept answer with a table row. The string helpers wrap JSON in the
// event framing, so a row's stream is mostly a concatenation of whole events, in two rows broken
// off early. Two plain tests follow: one reads a refusal out of the thrown error, the other checks
// is_event_stream, which tells from content type and first bytes whether a body is a stream.
std::string event(const std::string& json) { return "data: " + json + "\n\n"; }
std::string delta(const std::string& content_json) {
    return event(R"({"object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":)" + content_json +
                 R"(},"finish_reason":null}],"usage":null})");
}
// The empty content here must not come out as a piece: the rows that start with this event expect
// the first real text as their first piece.
const std::string role =
    event(R"({"choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":null}]})");
const std::string stop = event(R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}],"usage":null})");
// Its choices array is empty, so a reader that takes choices[0] for granted would fail on it. It
// follows the stop event, which therefore cannot be the end of reading.
const std::string usage =
    event(R"({"choices":[],"usage":{"prompt_tokens":812,"completion_tokens":96,"total_tokens":908}})");
const std::string done = "data: [DONE]\n\n";

struct stream_case {
    std::string name;
    std::string stream;
    std::vector<std::string> pieces;
    bool done = true;
    std::optional<std::string> content;  // nothing: answer() throws
    long prompt_tokens = -1;             // -1: no usage
    std::string service_error = {};      // the event data that carried it
    // A fragment looked for in problem(); left empty, the row demands that problem() is empty too.
    std::string problem_part = {};
};

// gtest finds this by argument-dependent lookup and shows the row's name in failures; without it
// the struct would be printed as raw bytes.
void PrintTo(const stream_case& c, std::ostream* out) { *out << c.name; }

class chat_stream_reading : public ::testing::TestWithParam<stream_case> {};

TEST_P(chat_stream_reading, hands_out_pieces_and_keeps_the_answer) {
    const stream_case& c = GetParam();
    // Byte by byte: the hardest split there is.
    std::vector<std::string> pieces;
    // The callback holds a reference to pieces, so pieces is declared first and outlives the
    // stream.
    chat_stream stream([&pieces](const std::string& piece) { pieces.push_back(piece); });
    for (const char byte : c.stream) {
        // A false from feed() ends the loop, and the bytes after it are not offered.
        if (!stream.feed(std::string_view(&byte, 1))) break;
    }
    // Called after an early break as well as after the last byte. In the row cut inside an event,
    // the torn "tw" must not turn into a piece here.
    stream.finish();

    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(stream.done(), c.done);
    EXPECT_EQ(stream.service_error_event(), c.service_error);
    if (c.problem_part.empty()) {
        EXPECT_EQ(stream.problem(), "");
    } else {
        EXPECT_NE(stream.problem().find(c.problem_part), std::string::npos) << stream.problem();
    }
    if (!c.content) {
        EXPECT_THROW(stream.answer(), answer_error);
        // Leaves before *c.content is read, which would be undefined on an empty optional.
        return;
    }
    const chat_answer answer = stream.answer();
    EXPECT_EQ(answer.content, *c.content);
    // The sentinel is -1, so a row with 0 prompt tokens would still count as having usage.
    EXPECT_EQ(answer.usage.present, c.prompt_tokens >= 0);
    if (c.prompt_tokens >= 0) {
        EXPECT_EQ(answer.usage.prompt_tokens, c.prompt_tokens);
        EXPECT_EQ(answer.usage.completion_tokens, 96);
    }
}

// Text that arrived before a failure is kept: the error row and the non-JSON row both end with
// done false although [DONE] follows, yet still answer "Begin" and "a". The reverse also occurs:
// stop + done reaches the end marker without text, so done is true and answer() throws. A
// plain-text error event is expected wrapped as a JSON error object.
INSTANTIATE_TEST_SUITE_P(
    table, chat_stream_reading,
    ::testing::Values(
        stream_case{"service_shape_with_usage",
                    role + delta(R"("The paper")") + delta(R"(" studies cats.")") + stop + usage + done,
                    {"The paper", " studies cats."},
                    true,
                    "The paper studies cats.",
                    812},
        stream_case{"without_usage", role + delta(R"("Hello")") + stop + done, {"Hello"}, true, "Hello"},
        stream_case{"escaped_and_multi_byte_text",
                    delta(R"("na\u00efve \u2014 \ud83d\udcc4\n\n")") + delta("\"caf\xC3\xA9\"") + done,
                    {"na\xC3\xAFve \xE2\x80\x94 \xF0\x9F\x93\x84\n\n", "caf\xC3\xA9"},
                    true,
                    "na\xC3\xAFve \xE2\x80\x94 \xF0\x9F\x93\x84\n\ncaf\xC3\xA9"},
        stream_case{"crlf_and_keep_alive_comments",
                    ": keep-alive\r\n\r\ndata: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\n: ping\r\n\r\n"
                    "data: [DONE]\r\n\r\n",
                    {"a"},
                    true,
                    "a"},
        stream_case{"cut_before_done", role + delta(R"("partial")"), {"partial"}, false, "partial"},
        stream_case{"cut_inside_an_event",
                    delta(R"("one")") + "data: {\"choices\":[{\"delta\":{\"content\":\"tw",
                    {"one"},
                    false,
                    "one"},
        stream_case{
            "error_object_in_the_stream",
            delta(R"("Begin")") +
                event(
                    R"({"error":{"message":"The server had an error while processing your request.","type":"server_error","param":null,"code":null}})") +
                done,
            {"Begin"},
            false,
            "Begin",
            -1,
            R"({"error":{"message":"The server had an error while processing your request.","type":"server_error","param":null,"code":null}})"},
        stream_case{"error_event_with_plain_text",
                    "event: error\ndata: overloaded\n\n",
                    {},
                    false,
                    std::nullopt,
                    -1,
                    R"({"error":{"message":"overloaded"}})"},
        stream_case{"event_that_is_not_json",
                    delta(R"("a")") + "data: <html>\n\n" + done,
                    {"a"},
                    false,
                    "a",
                    -1,
                    "",
                    "not a chat answer (it begins \"<html>\")"},
        stream_case{"nothing_after_done_counts", delta(R"("a")") + done + delta(R"("b")"), {"a"}, true, "a"},
        stream_case{"no_text_content_at_all", stop + done, {}, true, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(chat_stream_reading, a_refusal_is_named_in_the_error) {
    chat_stream stream;
    stream.feed(event(R"({"choices":[{"delta":{"refusal":"I can't help with that."}}]})") + stop + done);
    try {
        stream.answer();
        // Reached only when answer() returns instead of throwing.
        FAIL() << "no error";
    } catch (const answer_error& error) {
        EXPECT_NE(std::string(error.what()).find("the model refused: I can't help with that."), std::string::npos)
            << error.what();
    }
}

struct kind_case {
    std::string content_type;
    std::string first_bytes;
    std::optional<bool> stream;
};

// A JSON or event-stream type outweighs the bytes: "application/json" with "data: x" is no stream.
// With text/plain or no type the bytes decide, after leading blanks or a byte order mark. "da" can
// still grow into "data:" and stays undecided, while "dx" cannot.
TEST(event_stream_kind, comes_from_the_content_type_or_else_the_first_bytes) {
    const std::vector<kind_case> cases = {
        {"text/event-stream; charset=utf-8", "{", true},
        {"Text/Event-Stream", "", true},
        {"application/json", "data: x", false},
        {"application/json; charset=utf-8", "", false},
        {"", "data: {}", true},
        {"text/plain", ": keep-alive", true},
        {"", "  \r\n {\"choices\":[]}", false},
        {"", "\xEF\xBB\xBF[1]", false},
        {"text/plain", " \n\t", std::nullopt},
        {"", "", std::nullopt},
        // A login portal's page, a gzip body nobody asked for: whole answers.
        {"text/html; charset=utf-8", "<!DOCTYPE html><html>", false},
        {"text/html", "\n<html>", false},
        {"", "<html><body>Sign in</body></html>", false},
        {"application/octet-stream", "\x1f\x8b\x08\x00", false},
        {"", "\x1f\x8b\x08\x00", false},
        {"", "event: error\ndata: x", true},
        {"", "id: 1\n", true},
        {"", "da", std::nullopt},
        {"", "dx", false},
    };
    for (const kind_case& c : cases) {
        // Compares optionals, so undecided and false count as different results.
        EXPECT_EQ(is_event_stream(c.content_type, c.first_bytes), c.stream) << c.content_type << " / " << c.first_bytes;
    }
}

}  // namespace
}  // namespace velloquin

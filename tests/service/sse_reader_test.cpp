// Server-sent events read incrementally: every case is fed whole, byte by
// byte, and split in two at every position, and must give the same events.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "service/sse_reader.h"

namespace velloquin {

void PrintTo(const sse_event& event, std::ostream* out) { *out << "{" << event.type << ": \"" << event.data << "\"}"; }

namespace {

struct sse_case {
    std::string name;
    std::string stream;
    std::vector<sse_event> events;       // while the bytes arrive
    std::vector<sse_event> at_end = {};  // further events once the stream ended
};

void PrintTo(const sse_case& c, std::ostream* out) { *out << c.name; }

std::vector<sse_event> read_in_pieces(const std::string& stream, const std::vector<std::size_t>& cuts, bool finish) {
    std::vector<sse_event> events;
    const auto collect = [&events](const sse_event& event) { events.push_back(event); };
    sse_reader reader;
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        reader.feed(std::string_view(stream).substr(at, cut - at), collect);
        at = cut;
    }
    reader.feed(std::string_view(stream).substr(at), collect);
    if (finish) reader.finish(collect);
    return events;
}

class sse_reading : public ::testing::TestWithParam<sse_case> {};

TEST_P(sse_reading, gives_the_same_events_however_the_bytes_are_split) {
    const sse_case& c = GetParam();
    std::vector<sse_event> all = c.events;
    all.insert(all.end(), c.at_end.begin(), c.at_end.end());

    EXPECT_EQ(read_in_pieces(c.stream, {}, false), c.events) << "whole";
    EXPECT_EQ(read_in_pieces(c.stream, {}, true), all) << "whole, then the end";
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < c.stream.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(read_in_pieces(c.stream, every_byte, true), all) << "byte by byte";
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
        EXPECT_EQ(read_in_pieces(c.stream, {cut}, true), all) << "split at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    table, sse_reading,
    ::testing::Values(
        sse_case{"line_feeds", "data: one\n\ndata: two\n\n", {{"message", "one"}, {"message", "two"}}},
        sse_case{"crlf", "data: one\r\n\r\ndata: two\r\n\r\n", {{"message", "one"}, {"message", "two"}}},
        sse_case{"crlf_between_lines_of_one_event", "data: a\r\ndata: b\r\n\r\n", {{"message", "a\nb"}}},
        sse_case{"lone_carriage_returns", "data: one\r\rdata: two\r\r", {{"message", "one"}, {"message", "two"}}},
        sse_case{"mixed_line_ends",
                 "data: a\r\n\ndata: b\n\r\ndata: c\r\r\n",
                 {{"message", "a"}, {"message", "b"}, {"message", "c"}}},
        sse_case{"comments_are_skipped", ": keep-alive\n\ndata: one\n: in the middle\n\n:\n\n", {{"message", "one"}}},
        sse_case{"data_lines_join_with_line_feeds", "data: a\ndata:b\ndata\ndata:  c\n\n", {{"message", "a\nb\n\n c"}}},
        sse_case{"event_type_id_and_retry",
                 "event: error\nid: 7\nretry: 100\ndata: x\n\ndata: y\n\n",
                 {{"error", "x"}, {"message", "y"}}},
        sse_case{"unknown_fields_and_empty_events_are_skipped",
                 "foo: bar\n\nevent: nothing\n\n\n\ndata: z\n\n",
                 {{"message", "z"}}},
        sse_case{"colons_after_the_first_stay_in_the_value",
                 "data: {\"a\":\"b: c\"}\n\n",
                 {{"message", "{\"a\":\"b: c\"}"}}},
        sse_case{"byte_order_mark_at_the_start",
                 "\xEF\xBB\xBF"
                 "data: one\n\n",
                 {{"message", "one"}}},
        sse_case{"multi_byte_characters_stay_whole",
                 "data: {\"content\":\"na\xC3\xAFve \xE2\x80\x94 \xF0\x9F\x93\x84\"}\n\n",
                 {{"message", "{\"content\":\"na\xC3\xAFve \xE2\x80\x94 \xF0\x9F\x93\x84\"}"}}},
        sse_case{"done_marker", "data: {}\n\ndata: [DONE]\n\n", {{"message", "{}"}, {"message", "[DONE]"}}},
        sse_case{"event_without_its_blank_line_ends_with_the_stream",
                 "data: one\n\ndata: [DONE]\n",
                 {{"message", "one"}},
                 {{"message", "[DONE]"}}},
        sse_case{"a_line_cut_short_is_dropped", "data: one\n\ndata: {\"choices\":[{\"del", {{"message", "one"}}},
        sse_case{"a_cut_inside_a_character_is_dropped", "data: one\n\ndata: \xE2\x80", {{"message", "one"}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velloquin

// The two requests as they reach the service: bodies byte for byte, headers,
// endpoint, the length line before each chunk request, the answer unchanged.

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "summarize/run_observer.h"
#include "summarize/summarization_requests.h"
#include "support/chat_test_support.h"
#include "support/fake_service.h"

namespace velloquin::testing {
namespace {

// The bodies are compared as raw text, so these leads are literal copies of the prompt wording,
// down to the two spaces after "essay.". A changed blank in the prompt breaks the byte-for-byte
// cases below.
const std::string chunk_lead =
    "Please summarize the following text from a research paper in the form of an essay.  If applicable, "
    "please be sure to discuss any methods in detail if it is a research paper reporting an experiment:";
const std::string final_lead =
    "Take the following concatenation of summaries and regenerate it such that the final form is a well "
    "written, cohesive academic essay on the research paper with organized paragraphs. Make your summary "
    "approximately 500 words, discussing any methods, results, conclusions by the researchers, etc.:";
// Written as JSON text rather than built with a JSON library, because the order of the keys is
// part of what is compared: "role" comes before "content".
const std::string system_json = R"({"role":"system","content":"You are a helpful assistant that summarizes text."})";

// The lambda takes a copy of the content, so the responder stays valid after the argument is gone.
// It ignores the request and its index, which means a chunk and a final request get the same
// answer.
fake_service answering(const std::string& content) {
    return fake_service([content](const recorded_request&, std::size_t) { return completion_reply(content); });
}

enum class form { chunk, final_essay };

struct body_case {
    std::string name;
    form which;
    std::string input;
    std::string expected_body;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of a dump of the object's bytes.
void PrintTo(const body_case& c, std::ostream* out) { *out << c.name; }

class request_body : public ::testing::TestWithParam<body_case> {};

// The expected body is checked twice: as the service received it, and as chat_request_body builds
// it from chunk_request or final_request. A difference between the sending path and those builders
// therefore fails here.
TEST_P(request_body, reaches_the_service_byte_for_byte) {
    const body_case& c = GetParam();
    fake_service service = answering("fine");
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    if (c.which == form::chunk) {
        summarize_chunk(client, c.input, record.observer<run_observer>(), "chunk 1 of 1");
    } else {
        summarize_final(client, c.input, record.observer<run_observer>());
    }
    // Stops the test when nothing arrived, since the next line indexes the first request.
    ASSERT_EQ(service.request_count(), 1u);
    EXPECT_EQ(service.requests()[0].body, c.expected_body);
    EXPECT_EQ(chat_request_body(c.which == form::chunk ? chunk_request(client.settings(), c.input)
                                                       : final_request(client.settings(), c.input)),
              c.expected_body);
}

INSTANTIATE_TEST_SUITE_P(
    forms, request_body,
    ::testing::Values(
        body_case{"empty_chunk_is_lead_four_line_feeds_summary", form::chunk, "",
                  R"({"model":"gpt-3.5-turbo","messages":[)" + system_json + R"(,{"role":"user","content":")" +
                      chunk_lead + R"(\n\n\n\nSummary:"}],"max_tokens":200,"n":1,"temperature":0.7})"},
        body_case{
            "final_keeps_a_leading_space", form::final_essay, " Leading space and trailing space ",
            R"({"model":"gpt-4","messages":[)" + system_json + R"(,{"role":"user","content":")" + final_lead +
                R"(\n\n Leading space and trailing space \n\nSummary:"}],"max_tokens":1200,"n":1,"temperature":0.7})"},
        body_case{"chunk_escapes_json_and_keeps_unicode", form::chunk,
                  "Say \"hi\" \\ tab\there\nnext line \x01 caf\xC3\xA9 \xE6\xBC\xA2",
                  R"({"model":"gpt-3.5-turbo","messages":[)" + system_json + R"(,{"role":"user","content":")" +
                      chunk_lead +
                      R"(\n\nSay \"hi\" \\ tab\there\nnext line \u0001 caf)"
                      "\xC3\xA9 \xE6\xBC\xA2" +
                      R"(\n\nSummary:"}],"max_tokens":200,"n":1,"temperature":0.7})"}),
    [](const auto& info) { return info.param.name; });

struct length_case {
    std::string name;
    std::string input;
    std::string line;
};

void PrintTo(const length_case& c, std::ostream* out) { *out << c.name; }

class length_line : public ::testing::TestWithParam<length_case> {};

// The trace callback notes how many requests the service has seen when the line is written. The
// single entry 0 proves two things at once: the line came once, and it came before the request
// arrived.
TEST_P(length_line, counts_code_points_and_comes_before_the_request) {
    fake_service service = answering("fine");
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    std::vector<std::size_t> requests_seen_at_trace;
    run_observer observer = record.observer<run_observer>();
    // Replaces the recorder's own trace callback, then passes the line on to a fresh observer of
    // the same recorder, so that record.traces() still fills. The captures are references to
    // locals that outlive the call.
    observer.trace = [&](const std::string& line) {
        requests_seen_at_trace.push_back(service.request_count());
        record.observer<run_observer>().trace(line);
    };
    summarize_chunk(client, GetParam().input, observer, "chunk 1 of 1");
    EXPECT_EQ(record.traces(), std::vector<std::string>{GetParam().line});
    EXPECT_EQ(requests_seen_at_trace, std::vector<std::size_t>{0});
}

// The multi-byte cases separate code points from bytes: "naïve café" has 10 code points in 12
// bytes, and the two three-byte letters count 2, not 6. The emoji with an x gives 2, where UTF-16
// units would give 3 and bytes 5.
INSTANTIATE_TEST_SUITE_P(inputs, length_line,
                         ::testing::Values(length_case{"empty", "", "0"}, length_case{"ascii", "Plain words.", "12"},
                                           length_case{"two_byte_letters", "na\xC3\xAFve caf\xC3\xA9", "10"},
                                           length_case{"three_byte_letters", "\xE6\xBC\xA2\xE5\xAD\x97", "2"},
                                           length_case{"four_byte_emoji", "\xF0\x9F\x98\x80x", "2"}),
                         [](const auto& info) { return info.param.name; });

TEST(length_line, is_written_once_per_request_however_many_attempts) {
    // The index counts from zero, so the first attempt gets a 503 and the second one succeeds.
    fake_service service([](const recorded_request&, std::size_t index) {
        return index == 0 ? error_reply(503, "overloaded", "server_error") : completion_reply("fine");
    });
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    summarize_chunk(client, "abc", record.observer<run_observer>(), "chunk 1 of 1");
    // Two requests show that the retry really happened; without that, the single line "3" for
    // "abc" would prove nothing about attempts.
    EXPECT_EQ(service.request_count(), 2u);
    EXPECT_EQ(record.traces(), std::vector<std::string>{"3"});
}

// The observer is wired up as in the chunk tests, so an empty trace list means that
// summarize_final wrote no line, not that nobody was listening.
TEST(final_request, writes_no_length_line) {
    fake_service service = answering("essay");
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    summarize_final(client, "some summaries", record.observer<run_observer>());
    EXPECT_TRUE(record.traces().empty());
}

// The content has leading blanks, a trailing line feed, quotes and a two-byte letter, so trimming
// or a lossy JSON round trip would show. Both calls are checked, because each returns its answer
// by its own function.
TEST(answer, is_returned_unchanged) {
    const std::string content = "  An answer with blanks around it,\n\nparagraphs, \"quotes\" and caf\xC3\xA9.\n";
    fake_service service = answering(content);
    recorder record;
    chat_client client(settings_for(service.base_url()), record.hooks());
    EXPECT_EQ(summarize_chunk(client, "text", record.observer<run_observer>(), "chunk 1 of 1"), content);
    EXPECT_EQ(summarize_final(client, "text", record.observer<run_observer>()), content);
}

// An empty organization means that the header must be absent, not sent with an empty value.
struct header_case {
    std::string name;
    std::string organization;
    std::string base_url_suffix;  // added to the fake's base URL
};

void PrintTo(const header_case& c, std::ostream* out) { *out << c.name; }

class request_headers : public ::testing::TestWithParam<header_case> {};

TEST_P(request_headers, carry_the_credentials_to_the_endpoint) {
    const header_case& c = GetParam();
    fake_service service = answering("fine");
    recorder record;
    chat_client client(settings_for(service.base_url() + c.base_url_suffix, c.organization), record.hooks());
    // Over 1 MB: libcurl would ask "Expect: 100-continue" first.
    const std::string long_text(1100000, 'w');
    summarize_chunk(client, long_text, record.observer<run_observer>(), "chunk 1 of 1");
    summarize_final(client, long_text, record.observer<run_observer>());
    // Without this check an empty list would pass the loop below without testing anything. Two
    // requests also mean that both the chunk and the final call have their headers checked.
    ASSERT_EQ(service.request_count(), 2u);
    for (const recorded_request& request : service.requests()) {
        EXPECT_EQ(request.method, "POST");
        // The expected path is the same for the case whose base URL ends in "//", so the extra
        // slashes must be gone before the endpoint is appended.
        EXPECT_EQ(request.path, "/v1/chat/completions");
        EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + test_api_key);
        EXPECT_EQ(request.headers.at("content-type"), "application/json");
        EXPECT_EQ(request.headers.count("expect"), 0u);
        if (c.organization.empty()) {
            EXPECT_EQ(request.headers.count("openai-organization"), 0u);
        } else {
            EXPECT_EQ(request.headers.at("openai-organization"), c.organization);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(credentials, request_headers,
                         ::testing::Values(header_case{"no_organization", "", ""},
                                           header_case{"with_organization", "org-Xy12Ab34", ""},
                                           header_case{"base_url_with_trailing_slashes", "", "//"}),
                         [](const auto& info) { return info.param.name; });

// The two models differ from each other, so a swap would be noticed. The chunk call carries the
// label "condensing" here and must still use chunk_model.
TEST(models, come_from_chunk_model_and_final_model) {
    fake_service service = answering("fine");
    recorder record;
    service_settings settings = settings_for(service.base_url());
    settings.chunk_model = "gpt-4o-mini";
    settings.final_model = "gpt-4.1";
    chat_client client(settings, record.hooks());
    summarize_chunk(client, "text", record.observer<run_observer>(), "condensing");
    summarize_final(client, "text", record.observer<run_observer>());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The closing quote is part of the searched text, so a longer model name with the same
    // beginning does not match. The calls run one after the other, which makes request 0 the chunk
    // and request 1 the final one.
    EXPECT_NE(requests[0].body.find(R"("model":"gpt-4o-mini")"), std::string::npos);
    EXPECT_NE(requests[1].body.find(R"("model":"gpt-4.1")"), std::string::npos);
}

}  // namespace
}  // namespace velloquin::testing

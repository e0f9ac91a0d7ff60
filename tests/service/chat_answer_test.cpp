// Reading answers and error bodies: whatever arrives ends in the content, a
// clear reason, or the service's own words.

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

#include "service/chat_answer.h"

namespace velloquin {
namespace {

// Feeds response bodies to parse_chat_answer and describe_service_error and compares the results
// with two tables. A row here either holds `content`, and then the parser must return it with
// matching usage, or leaves it unset, and then the parser must throw an answer_error whose text
// contains `problem`. The second table is stricter: each body must give exactly the expected
// description. No row needs a service or a client, and the rows do not depend on each other.
struct answer_case {
    std::string name;
    std::string body;
    std::optional<std::string> content;  // else: the error names `problem`
    std::string problem;
    chat_usage usage;
};

void PrintTo(const answer_case& c, std::ostream* out) { *out << c.name; }

class chat_answer_body : public ::testing::TestWithParam<answer_case> {};

TEST_P(chat_answer_body, yields_content_or_a_reason) {
    const answer_case& c = GetParam();
    // Tests whether the optional is set, not whether its text is empty: the row
    // empty_content_is_an_answer holds "" and must still take this branch.
    if (c.content) {
        const chat_answer answer = parse_chat_answer(c.body);
        EXPECT_EQ(answer.content, *c.content);
        // All three fields are compared even when usage is absent, so a rejected usage must not
        // leave half its numbers behind: with only prompt_tokens 5 in the body, the count must
        // still equal that of a default chat_usage.
        EXPECT_EQ(answer.usage.present, c.usage.present);
        EXPECT_EQ(answer.usage.prompt_tokens, c.usage.prompt_tokens);
        EXPECT_EQ(answer.usage.completion_tokens, c.usage.completion_tokens);
        // Without this return a good answer would run into the second half, which demands an
        // exception.
        return;
    }
    try {
        parse_chat_answer(c.body);
        FAIL() << "accepted";
    } catch (const answer_error& error) {
        // A substring is enough, so the wording around the reason can change without touching the
        // table.
        EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    bodies, chat_answer_body,
    ::testing::Values(
        answer_case{"content_and_usage",
                    R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Hi"}}],)"
                    R"("usage":{"prompt_tokens":12,"completion_tokens":3,"total_tokens":15}})",
                    "Hi",
                    "",
                    {12, 3, true}},
        answer_case{"content_kept_unchanged",
                    R"({"choices":[{"message":{"content":"  two\n\nparagraphs \u00e9\t "}}]})",
                    "  two\n\nparagraphs \xC3\xA9\t ",
                    "",
                    {}},
        answer_case{"only_the_first_choice",
                    R"({"choices":[{"message":{"content":"first"}},{"message":{"content":"second"}}]})",
                    "first",
                    "",
                    {}},
        answer_case{"empty_content_is_an_answer", R"({"choices":[{"message":{"content":""}}]})", "", "", {}},
        answer_case{"partial_usage_is_none",
                    R"({"choices":[{"message":{"content":"x"}}],"usage":{"prompt_tokens":5}})",
                    "x",
                    "",
                    {}},
        answer_case{"negative_usage_is_none",
                    R"({"choices":[{"message":{"content":"x"}}],"usage":{"prompt_tokens":-5,"completion_tokens":1}})",
                    "x",
                    "",
                    {}},
        answer_case{"huge_usage_is_none",
                    R"({"choices":[{"message":{"content":"x"}}],"usage":{"prompt_tokens":18446744073709551615,)"
                    R"("completion_tokens":1}})",
                    "x",
                    "",
                    {}},
        answer_case{"empty_choices", R"({"choices":[]})", std::nullopt, "choices is empty", {}},
        answer_case{"no_choices", R"({"id":"x"})", std::nullopt, "no list of choices", {}},
        answer_case{"choices_not_a_list", R"({"choices":{"0":1}})", std::nullopt, "no list of choices", {}},
        answer_case{"choice_without_message", R"({"choices":[{"text":"x"}]})", std::nullopt, "no message", {}},
        answer_case{
            "content_null", R"({"choices":[{"message":{"content":null}}]})", std::nullopt, "no text content", {}},
        answer_case{"content_missing",
                    R"({"choices":[{"message":{"role":"assistant"}}]})",
                    std::nullopt,
                    "no text content",
                    {}},
        answer_case{
            "content_is_a_list", R"({"choices":[{"message":{"content":["a"]}}]})", std::nullopt, "no text content", {}},
        answer_case{"refusal_is_quoted",
                    R"({"choices":[{"message":{"content":null,"refusal":"I can't help with that."}}]})",
                    std::nullopt,
                    "refused: I can't help with that.",
                    {}},
        answer_case{"html_page",
                    "<!DOCTYPE html>\n<html><body>Oops</body></html>",
                    std::nullopt,
                    "not JSON (it begins \"<!DOCTYPE html> <html>",
                    {}},
        answer_case{"truncated_json", R"({"choices":[{"message":{"content":"cut)", std::nullopt, "not JSON", {}},
        answer_case{"empty_body", "", std::nullopt, "empty", {}},
        answer_case{"json_array", "[1,2]", std::nullopt, "not a chat completion", {}},
        answer_case{"json_string", R"("hello")", std::nullopt, "not a chat completion", {}}),
    [](const auto& info) { return info.param.name; });

struct description_case {
    std::string name;
    std::string body;
    std::string description;
};

void PrintTo(const description_case& c, std::ostream* out) { *out << c.name; }

class service_error_body : public ::testing::TestWithParam<description_case> {};

TEST_P(service_error_body, is_described_in_one_short_line) {
    EXPECT_EQ(describe_service_error(GetParam().body), GetParam().description);
}

// The expected texts show where the line can come from: the error object's message and code, a
// plain error string, a top-level message, an HTML title, or else the body itself. Runs of white
// space become one space, so CR LF gives a single blank. The limit counts code points, not bytes:
// 99 letters and two two-byte characters make 101, so the result keeps 99 letters and one such
// character, 101 bytes, before the dots.
INSTANTIATE_TEST_SUITE_P(
    bodies, service_error_body,
    ::testing::Values(
        description_case{"message_and_code",
                         R"({"error":{"message":"No such model","type":"invalid_request_error","param":null,)"
                         R"("code":"model_not_found"}})",
                         "No such model (code model_not_found)"},
        description_case{"message_without_code",
                         R"({"error":{"message":"Overloaded","type":"server_error",)"
                         R"("param":null,"code":null}})",
                         "Overloaded"},
        description_case{"code_without_message", R"({"error":{"code":"rate_limit_exceeded"}})",
                         "code rate_limit_exceeded"},
        description_case{"numeric_code", R"({"error":{"message":"Bad gateway","code":502}})", "Bad gateway (code 502)"},
        description_case{"error_as_a_string", R"({"error":"model is loading"})", "model is loading"},
        description_case{"top_level_message", R"({"message":"Forbidden"})", "Forbidden"},
        description_case{"multi_line_message", "{\"error\":{\"message\":\"line one\\n  line two\"}}",
                         "line one line two"},
        description_case{"html_title", "<html><head><title> 504 Gateway Time-out </title></head></html>",
                         "504 Gateway Time-out"},
        description_case{"plain_text", "upstream connect error\r\nor disconnect",
                         "upstream connect error or disconnect"},
        description_case{"other_json", R"({"status":"down"})", R"({"status":"down"})"},
        description_case{"long_text_is_cut", std::string(150, 'a'), std::string(100, 'a') + "..."},
        description_case{"cut_between_code_points", std::string(99, 'a') + "\xC3\xA9\xC3\xA9",
                         std::string(99, 'a') + "\xC3\xA9..."},
        description_case{"empty", "", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velloquin

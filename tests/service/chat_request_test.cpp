// The body sent for a chat request, and each parameter a service may refuse:
// what goes out in its place, and the one notice that says so.

#include "service/chat_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace velloquin {
namespace {

// Checks the JSON body built for a chat request and how it changes once a service refuses one of
// its parameters. Each table row sets one refusal flag on the same base request, builds the body
// again and compares it with the unrefused body, so a change that touches an unrelated field also
// fails. Further tests cover which refusal is picked from an error and the token estimate. The
// base request is built anew on each call, so flags set in one test never reach another.
chat_request streaming_request() {
    chat_request request;
    request.model = "gpt-5-mini";
    request.system_content = "system";
    request.user_content = "user";
    request.max_tokens = 1200;
    request.stream = true;
    return request;
}

TEST(chat_request_body, holds_every_field_in_order) {
    EXPECT_EQ(chat_request_body(streaming_request()),
              R"({"model":"gpt-5-mini","messages":[{"role":"system","content":"system"},)"
              R"({"role":"user","content":"user"}],"max_tokens":1200,"n":1,"temperature":0.7,)"
              R"("stream":true,"stream_options":{"include_usage":true}})");
}

struct refusal_case {
    std::string parameter;
    std::string notice;
    // Applies to parameters that cannot stay without the refused one: refusing stream also removes
    // stream_options.
    std::vector<std::string> also_gone{};  // parameters that go with it
};

// GoogleTest finds this by argument-dependent lookup and prints the parameter name instead of the
// raw bytes of the case.
void PrintTo(const refusal_case& c, std::ostream* out) { *out << c.parameter; }

class refused_parameter_form : public ::testing::TestWithParam<refusal_case> {};

TEST_P(refused_parameter_form, sends_what_the_table_says_and_announces_it) {
    const refusal_case& c = GetParam();
    const parameter_adaptation* row = nullptr;
    // The row is looked up by name in the production table, so a case whose parameter is no longer
    // listed there stops at the assertion below instead of dereferencing null.
    for (const parameter_adaptation& adaptation : parameter_adaptations) {
        if (adaptation.parameter == c.parameter) row = &adaptation;
    }
    ASSERT_NE(row, nullptr);
    chat_request form = streaming_request();
    // The row holds a pointer to member, so this sets just the flag that belongs to the row's
    // parameter.
    form.refused.*row->refused = true;

    const nlohmann::json sent = nlohmann::json::parse(chat_request_body(form));
    const nlohmann::json asked = nlohmann::json::parse(chat_request_body(streaming_request()));
    EXPECT_FALSE(sent.contains(c.parameter));
    // A replacement name must carry the old value: the 1200 asked as max_tokens has to arrive
    // under the new name.
    if (!row->instead.empty()) {
        EXPECT_EQ(sent.at(std::string(row->instead)), asked.at(c.parameter));
    }
    for (const auto& [name, value] : asked.items()) {
        const bool gone =
            name == c.parameter || std::find(c.also_gone.begin(), c.also_gone.end(), name) != c.also_gone.end();
        if (!gone) {
            EXPECT_EQ(sent.at(name), value) << name;
        }
    }
    // Catches additions that the loop over the asked fields cannot see. The full body has 7
    // fields: a renamed parameter leaves 7, dropping temperature leaves 6, and dropping stream
    // together with stream_options leaves 5.
    EXPECT_EQ(sent.size(), asked.size() - c.also_gone.size() - (row->instead.empty() ? 1 : 0));
    EXPECT_EQ(adaptation_notice(*row, form), c.notice);
}

INSTANTIATE_TEST_SUITE_P(
    table, refused_parameter_form,
    ::testing::Values(
        refusal_case{"max_tokens",
                     "the service does not accept max_tokens for model gpt-5-mini; sending max_completion_tokens "
                     "instead from now on"},
        refusal_case{"temperature",
                     "the service does not accept temperature 0.7 for model gpt-5-mini; sending requests without "
                     "temperature from now on"},
        refusal_case{"stream_options",
                     "the service does not accept stream_options for model gpt-5-mini; streaming without usage "
                     "figures from now on"},
        refusal_case{"stream",
                     "the service does not accept stream for model gpt-5-mini; sending requests without streaming "
                     "from now on",
                     {"stream_options"}}),
    [](const auto& info) { return info.param.parameter; });

TEST(refused_parameter, is_the_first_the_form_still_sends_and_the_service_refuses) {
    service_error error;
    error.param = "stream";
    // The message names both parameters while param names only stream, so the order of the answers
    // below comes from the lookup, not from the error.
    error.message = "'stream' does not support true; neither does 'stream_options'";
    chat_request form = streaming_request();
    const parameter_adaptation* first = refused_parameter(form, 400, error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parameter, "stream_options");
    form.refused.stream_options = true;
    ASSERT_NE(refused_parameter(form, 400, error), nullptr);
    EXPECT_EQ(refused_parameter(form, 400, error)->parameter, "stream");
    form.refused.stream = true;
    // With both flags set, the form no longer sends anything this error names, so there is nothing
    // left to adapt.
    EXPECT_EQ(refused_parameter(form, 400, error), nullptr);
    EXPECT_EQ(refused_parameter(streaming_request(), 422, error), nullptr) << "only a 400 refuses";
}

struct estimate_case {
    std::string system;
    std::string user;
    int max_tokens;
    long long expected;
};

// Non-ASCII rows tell characters from bytes: four CJK characters take 12 bytes, so counting bytes
// would give 1203 instead of 1201. The long row is 9000 / 4 = 2250, plus 200.
TEST(estimated_tokens, characters_over_four_rounded_up_plus_the_answer_bound) {
    const std::vector<estimate_case> cases = {
        {"", "", 200, 200},
        {"abcd", "efgh", 0, 2},
        {"abc", "de", 0, 2},  // 5 characters
        {"", std::string(9000, 'x'), 200, 2450},
        {"\xC3\xA9t\xC3\xA9", "", 0, 1},  // "été": three characters in five bytes
        {"", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xB9\x95", 1200, 1201},  // four CJK characters
    };
    for (const estimate_case& c : cases) {
        chat_request request;
        request.system_content = c.system;
        request.user_content = c.user;
        request.max_tokens = c.max_tokens;
        EXPECT_EQ(estimated_tokens(request), c.expected) << c.user.size();
    }
}

}  // namespace
}  // namespace velloquin

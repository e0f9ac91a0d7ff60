#pragma once
// A chat-completion request, the exact body sent for it, and the forms some
// models ask for instead: one table of the parameters a service may refuse.

#include <string>
#include <string_view>

#include "service/chat_answer.h"

namespace velloquin {

// Where chat requests go, below base_url.
inline constexpr std::string_view chat_completions_path = "chat/completions";

// The parameters the service refused for the request's model; each is then
// sent as its row of parameter_adaptations says.
struct refused_parameters {
    bool max_tokens = false;
    bool temperature = false;
    bool stream_options = false;
    bool stream = false;
};

struct chat_request {
    std::string model;
    std::string system_content;
    std::string user_content;
    int max_tokens = 0;
    int n = 1;
    double temperature = 0.7;
    // The answer as server-sent events: "stream": true and
    // "stream_options": {"include_usage": true}.
    bool stream = false;
    refused_parameters refused;
};

// What a request counts against a token budget before its answer, as the
// pacer and the dry run count it: its prompt's characters (code points)
// ÷ 4, rounded up.
inline constexpr long long characters_per_token = 4;
long long estimated_prompt_tokens(const chat_request& request);
// The prompt's estimate plus max_tokens: the most the request may take.
long long estimated_tokens(const chat_request& request);

// The exact JSON body sent for `request`: model, messages (system, user),
// max_tokens, n, temperature, then stream and stream_options when streaming,
// in that order, each refused parameter in the form of its adaptation.
std::string chat_request_body(const chat_request& request);

// Whether the body asks for a streamed answer.
bool sends_stream(const chat_request& request);

// How a 400 must speak of a parameter for it to count as refused.
enum class refusal_wording {
    unsupported,  // names it in `param` and calls it unsupported
    named,        // names it at all: in `param` or as a word of the message
};

// A parameter the service refuses, what is sent instead, and the end of the
// one notice that says so ("the service does not accept <parameter> [<value>]
// for model <model>; <from_now_on>").
struct parameter_adaptation {
    std::string_view parameter;
    bool refused_parameters::*refused;
    refusal_wording wording;
    std::string_view instead;  // the field sent in its place; empty: none
    std::string_view from_now_on;
    double chat_request::*value = nullptr;  // the refused value the notice names
    bool only_when_streaming = false;       // sent only with "stream": true
};

inline constexpr parameter_adaptation parameter_adaptations[] = {
    {"max_tokens", &refused_parameters::max_tokens, refusal_wording::unsupported, "max_completion_tokens",
     "sending max_completion_tokens instead from now on"},
    {"temperature", &refused_parameters::temperature, refusal_wording::unsupported, "",
     "sending requests without temperature from now on", &chat_request::temperature},
    {"stream_options", &refused_parameters::stream_options, refusal_wording::named, "",
     "streaming without usage figures from now on", nullptr, true},
    {"stream", &refused_parameters::stream, refusal_wording::named, "",
     "sending requests without streaming from now on", nullptr, true},
};

// The first row whose parameter `form` still sends and the service's error
// answer (`status`, `error`) refuses; null when there is none.
const parameter_adaptation* refused_parameter(const chat_request& form, long status, const service_error& error);

// "the service does not accept temperature 0.7 for model gpt-5-mini; sending
// requests without temperature from now on"
std::string adaptation_notice(const parameter_adaptation& adaptation, const chat_request& form);

// `form` with every parameter `refused` holds refused too.
void add_refusals(chat_request& form, const refused_parameters& refused);

}  // namespace velloquin

/*
 * Builds the JSON body of a chat request, estimates its tokens, and adapts it when the service
 * refuses a parameter. refused_parameter finds the matching table row, adaptation_notice words it,
 * and add_refusals merges refusals into a request, whose next body then takes the adapted form.
 */
#include "service/chat_request.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "service/chat_failure.h"

namespace velloquin {

namespace {

bool sends(const chat_request& form, const parameter_adaptation& adaptation) {
    // A parameter already refused is not sent again, so the same row cannot match twice for one
    // form.
    return !(form.refused.*adaptation.refused) && (!adaptation.only_when_streaming || sends_stream(form));
}

bool refuses(long status, const service_error& error, const parameter_adaptation& adaptation) {
    return adaptation.wording == refusal_wording::unsupported ? rejects_parameter(status, error, adaptation.parameter)
                                                              : names_parameter(status, error, adaptation.parameter);
}

long long code_points(std::string_view text) {
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

}  // namespace

long long estimated_prompt_tokens(const chat_request& request) {
    const long long characters = code_points(request.system_content) + code_points(request.user_content);
    // Adding 3 before dividing rounds up: 9 characters give 12 / 4 = 3, and 8 give 11 / 4 = 2.
    return (characters + characters_per_token - 1) / characters_per_token;
}

long long estimated_tokens(const chat_request& request) {
    // A negative max_tokens counts as zero instead of lowering the estimate.
    return estimated_prompt_tokens(request) + std::max(request.max_tokens, 0);
}

bool sends_stream(const chat_request& request) { return request.stream && !request.refused.stream; }

std::string chat_request_body(const chat_request& request) {
    // The ordered variant keeps insertion order; plain json would sort the keys.
    nlohmann::ordered_json body;
    body["model"] = request.model;
    body["messages"] = {
        {{"role", "system"}, {"content", request.system_content}},
        {{"role", "user"}, {"content", request.user_content}},
    };
    body[request.refused.max_tokens ? "max_completion_tokens" : "max_tokens"] = request.max_tokens;
    body["n"] = request.n;
    if (!request.refused.temperature) body["temperature"] = request.temperature;
    if (sends_stream(request)) {
        body["stream"] = true;
        if (!request.refused.stream_options) body["stream_options"] = {{"include_usage", true}};
    }
    // Invalid UTF-8 in the prompt is replaced; the default handler would throw.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const parameter_adaptation* refused_parameter(const chat_request& form, long status, const service_error& error) {
    for (const parameter_adaptation& adaptation : parameter_adaptations) {
        if (sends(form, adaptation) && refuses(status, error, adaptation)) return &adaptation;
    }
    return nullptr;
}

std::string adaptation_notice(const parameter_adaptation& adaptation, const chat_request& form) {
    const std::string value =
        adaptation.value == nullptr ? std::string() : " " + nlohmann::json(form.*adaptation.value).dump();
    return "the service does not accept " + std::string(adaptation.parameter) + value + " for model " + form.model +
           "; " + std::string(adaptation.from_now_on);
}

void add_refusals(chat_request& form, const refused_parameters& refused) {
    for (const parameter_adaptation& adaptation : parameter_adaptations) {
        // Only sets flags, so earlier refusals in `form` stay.
        if (refused.*adaptation.refused) form.refused.*adaptation.refused = true;
    }
}

}  // namespace velloquin

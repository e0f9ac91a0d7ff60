#pragma once
// The one-line messages of a failed chat request: what was asked, what the
// service answered, and what the user can do about it. Pure functions.

#include <chrono>
#include <string>
#include <string_view>

#include "config/service_settings.h"
#include "service/chat_answer.h"
#include "service/secret_redaction.h"

namespace velloquin {

struct failure_context {
    std::string operation{};  // "chunk 2 of 5", "condensing", "final essay"
    std::string model{};      // the model the request asked for
    std::string url{};        // where the request went
    int attempts = 1;         // attempts made, retries included
};

// Whether a 429 means the account has no quota left (not worth a retry).
bool is_out_of_quota(const service_error& error);

// An answer that every request to this service would get, whatever it asks:
// the key refused (401) or not allowed (403), no such model, no quota left,
// a wrong address (404, a redirect).
bool fails_every_request(long status, const service_error& error);

// A 400 that names `param` ("max_tokens", "temperature") as unsupported.
bool rejects_parameter(long status, const service_error& error, std::string_view param);

// A failed request that says its model does not exist: code model_not_found,
// or a 400 or 404 whose message says the model does not exist or was not found
// (as local servers put it).
bool names_missing_model(long status, const service_error& error);

// The line for such a failure when the service's model list could be read:
// "<operation>: HTTP 404: model "x" is not available to this account: <the
// service's words>; the service offers: a, b, …; set chunk_model = <one of
// them> in "<config path>"" (final_model when the final model is missing).
// `offer` is the list of models as describe_offer gives it.
std::string offered_models_line(const failure_context& context, const service_settings& settings, long status,
                                std::string_view body, const std::string& offer);

// A 400 that names `param` at all: in its `param` field, or as a word of its
// message ("Unrecognized request argument supplied: stream_options").
bool names_parameter(long status, const service_error& error, std::string_view param);

// An HTTP answer other than 2xx, or a 2xx without a usable answer
// (`answer_problem` then says what is wrong). The service's words in `body`
// are shown without the secrets of `settings`, redacted before they are cut
// short.
std::string http_failure_line(const failure_context& context, const service_settings& settings, long status,
                              std::string_view body);
std::string answer_failure_line(const failure_context& context, long status, const std::string& answer_problem);

// A GET of the model list answered 404, 405 or 501: "model list: HTTP 404:
// <the service's words>; the service at <url> does not list its models; if
// it should, check base_url in section [openai] of <config>"
std::string no_model_list_line(const failure_context& context, const service_settings& settings, long status,
                               std::string_view body);

// The time allowed for one request, attempts and waits included, is used up:
// "chunk 2 of 5: no answer within 15 min, attempts and waits included".
std::string out_of_time_line(const failure_context& context, std::chrono::milliseconds bound);

// Added to a failure that would have been retried but for that bound:
// "; not tried again: one request may take at most 15 min, attempts and waits included".
std::string no_time_left_note(std::chrono::milliseconds bound);

// An error the service sent inside a streamed answer (`event_data`, its
// {"error": ...} event), said like an HTTP error: the service's own words,
// without `secrets`.
std::string stream_error_line(const failure_context& context, std::string_view event_data,
                              const std::vector<std::string>& secrets);

// No complete HTTP answer at all; `transport_message` names the host.
std::string transport_failure_line(const failure_context& context, const std::string& transport_message);

}  // namespace velloquin

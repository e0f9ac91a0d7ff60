/*
 * Sorts service errors by status, code and wording, and builds the one line the user reads about a
 * failure. The classifiers take an error that is already parsed; the functions given a raw body
 * parse it themselves and quote it through describe_service_error, passing the secrets along. The
 * lines are joined from small shared fragments, each bringing its own punctuation, so a change to
 * one fragment's leading or trailing characters shows in several messages. No state is kept
 * between calls.
 */
#include "service/chat_failure.h"

#include <algorithm>
#include <cctype>

#include "base/text_helpers.h"
#include "service/secret_redaction.h"

namespace velloquin {

namespace {

std::string config_file(const service_settings& settings) {
    return settings.config_path.empty() ? std::string("config.ini") : settings.config_path;
}

std::string attempts_note(const failure_context& context) {
    // The note brings its own leading space: 3 attempts give " after 3 attempts", while a single
    // one gives nothing. transport_failure_line relies on that space being exactly one character.
    if (context.attempts <= 1) return {};
    return " after " + std::to_string(context.attempts) + " attempts";
}

// ": the service's words" or nothing.
std::string as_said(const std::string& said) { return said.empty() ? std::string() : ": " + said; }

// Ends in ": ", so callers append their text directly, as in "chunk 2 of 5: HTTP 429 after 3
// attempts: ".
std::string head_of(const failure_context& context, long status) {
    return context.operation + ": HTTP " + std::to_string(status) + attempts_note(context) + ": ";
}

std::string model_missing(const failure_context& context, const std::string& said) {
    return "model \"" + body_excerpt(context.model, 80) + "\" is not available to this account" + as_said(said);
}

std::string model_advice(const failure_context& context, const service_settings& settings, const std::string& said) {
    return model_missing(context, said) +
           "; choose another with chunk_model (chunk and condensing requests) or final_model (the final essay) "
           "in section [openai] of " +
           config_file(settings);
}

// The key (or keys) that chose `model`.
std::string model_keys_to_set(const std::string& model, const service_settings& settings) {
    // Both settings may hold the same name, and then both have to change. A model that matches
    // neither is answered with chunk_model.
    const bool chunk = model == settings.chunk_model;
    const bool final = model == settings.final_model;
    if (final && chunk) return "chunk_model = <one of them> and final_model = <one of them>";
    return final ? "final_model = <one of them>" : "chunk_model = <one of them>";
}

}  // namespace

// Either field alone is enough.
bool is_out_of_quota(const service_error& error) {
    return error.code == "insufficient_quota" || error.type == "insufficient_quota";
}

bool fails_every_request(long status, const service_error& error) {
    // Redirects belong here because the transport does not follow them, so a repeated request
    // would meet the same one. A plain 429 is left out, as it may pass with time; only one that
    // reports the quota counts.
    if (status == 401 || status == 403 || status == 404 || (status >= 300 && status < 400)) return true;
    return error.code == "model_not_found" || (status == 429 && is_out_of_quota(error));
}

bool rejects_parameter(long status, const service_error& error, std::string_view param) {
    // The error must name the parameter in its own field. A 400 that only complains about the
    // value, without any of the wordings below, is not a refusal.
    if (status != 400 || error.param != param) return false;
    const std::string code = lower_case(error.code);
    const std::string message = lower_case(error.message);
    return code.find("unsupported") != std::string::npos || message.find("unsupported") != std::string::npos ||
           message.find("not supported") != std::string::npos || message.find("does not support") != std::string::npos;
}

bool names_parameter(long status, const service_error& error, std::string_view param) {
    if (status != 400) return false;
    if (error.param == param) return true;
    // The cast matters: std::isalnum is undefined for a negative char, which a byte of UTF-8 text
    // can be.
    const auto is_name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    const std::string_view message = error.message;
    // Looks at each occurrence until one stands as a whole word. With "stream", the text
    // "stream_options" does not match because the underscore continues the name; the search then
    // goes on one character further.
    for (auto at = message.find(param); at != std::string_view::npos; at = message.find(param, at + 1)) {
        const bool starts_word = at == 0 || !is_name_char(message[at - 1]);
        const auto end = at + param.size();
        const bool ends_word = end == message.size() || !is_name_char(message[end]);
        if (starts_word && ends_word) return true;
    }
    return false;
}

std::string http_failure_line(const failure_context& context, const service_settings& settings, long status,
                              std::string_view body) {
    // The parsed error decides which line is chosen; `said` is only for showing.
    const service_error error = parse_service_error(body);
    const std::string said = describe_service_error(body, secrets_of(settings));
    const std::string head = head_of(context, status);
    if (status == 401) {
        return head + "the service rejected the API key" + as_said(said) + "; check api_key in section [openai] of " +
               config_file(settings);
    }
    // Must come before the 404 test below, which would blame base_url for what is a wrong model
    // name.
    if (error.code == "model_not_found") return head + model_advice(context, settings, said);
    // Tested before the general 429, since waiting does not help an account without quota.
    if (status == 429 && is_out_of_quota(error)) {
        return head + "the account is out of quota" + as_said(said);
    }
    if (status == 429) return head + "rate limited" + as_said(said);
    if (status >= 300 && status < 400) {
        return head +
               "the service answered with a redirect, which is not followed; check base_url in section "
               "[openai] of " +
               config_file(settings);
    }
    if (status == 404) {
        return head + (said.empty() ? "not found" : said) + "; requests go to " + context.url +
               ", check base_url in section [openai] of " + config_file(settings);
    }
    return head + (said.empty() ? "no message from the service" : said);
}

std::string no_model_list_line(const failure_context& context, const service_settings& settings, long status,
                               std::string_view body) {
    // When the service said nothing, its "; " separator goes too, so the line has no empty clause.
    const std::string said = describe_service_error(body, secrets_of(settings));
    return head_of(context, status) + (said.empty() ? "" : said + "; ") + "the service at " + context.url +
           " does not list its models; if it should, check base_url in section [openai] of " + config_file(settings);
}

bool names_missing_model(long status, const service_error& error) {
    if (error.code == "model_not_found") return true;
    // Without the code, two signs are needed in the message: "model" and one of the phrases. "Page
    // not found" under a 404 is therefore not taken for a missing model.
    if (status != 404 && status != 400) return false;
    const std::string message = lower_case(error.message);
    return message.find("model") != std::string::npos &&
           (message.find("does not exist") != std::string::npos || message.find("not found") != std::string::npos);
}

std::string offered_models_line(const failure_context& context, const service_settings& settings, long status,
                                std::string_view body, const std::string& offer) {
    return head_of(context, status) + model_missing(context, describe_service_error(body, secrets_of(settings))) +
           "; the service offers: " + offer + "; set " + model_keys_to_set(context.model, settings) + " in " +
           in_quotes(config_file(settings));
}

// Unlike the HTTP failure lines, this one leaves out the number of attempts.
std::string answer_failure_line(const failure_context& context, long status, const std::string& answer_problem) {
    return context.operation + ": HTTP " + std::to_string(status) + " but " + answer_problem;
}

namespace {

// "15 min", "700 ms", "90 s".
std::string bound_text(std::chrono::milliseconds bound) {
    // Whole minutes only: 900000 ms gives "15 min", but 90000 ms leaves a remainder of 30000 and
    // goes to seconds_text. The lower bound keeps zero, which also divides evenly, from reading "0
    // min".
    if (bound.count() >= 60000 && bound.count() % 60000 == 0) return std::to_string(bound.count() / 60000) + " min";
    return seconds_text(bound);
}

}  // namespace

std::string out_of_time_line(const failure_context& context, std::chrono::milliseconds bound) {
    return context.operation + ": no answer within " + bound_text(bound) + ", attempts and waits included";
}

std::string no_time_left_note(std::chrono::milliseconds bound) {
    return "; not tried again: one request may take at most " + bound_text(bound) + ", attempts and waits included";
}

std::string stream_error_line(const failure_context& context, std::string_view event_data,
                              const std::vector<std::string>& secrets) {
    // The error came inside the answer, so the line gives no HTTP status.
    const std::string said = describe_service_error(event_data, secrets);
    return context.operation + ": the service ended its answer with an error" + attempts_note(context) + ": " +
           (said.empty() ? "no message from the service" : said);
}

std::string transport_failure_line(const failure_context& context, const std::string& transport_message) {
    const std::string note = attempts_note(context);
    // substr(1) drops the note's leading space, giving "(after 3 attempts)".
    return context.operation + ": " + transport_message + (note.empty() ? "" : " (" + note.substr(1) + ")");
}

}  // namespace velloquin

/*
 * Turns response bodies into answers or into one-line error texts, testing the type of each JSON
 * value before reading it. A successful body is followed down to the first choice's content and
 * the usage; a failed one yields its error fields, or else an HTML title or an excerpt. Secrets
 * are replaced before text is shortened or escaped, because a secret that was cut or escaped might
 * no longer match.
 */
#include "service/chat_answer.h"

#include <algorithm>
#include <cctype>

#include "base/terminal_text.h"
#include "base/text_helpers.h"
#include "base/utf8_decoding.h"
#include "service/chat_json.h"
#include "service/secret_redaction.h"

namespace velloquin {

namespace {

using json = nlohmann::json;

// Token counts beyond this are not believed (and could overflow a sum).
constexpr long max_token_count = 1'000'000'000'000L;

// Returns false and leaves `target` alone when the field is missing, negative, too large or not an
// integer; 12.0 and "12" both count as not an integer.
bool read_count(const json& usage, const char* name, long& target) {
    const auto found = usage.find(name);
    if (found == usage.end() || !found->is_number_integer()) return false;
    // Unsigned values are read as such, because one above the signed range, such as 2^63, could
    // turn negative as a long long and be judged wrongly.
    if (found->is_number_unsigned()) {
        const auto value = found->get<unsigned long long>();
        if (value > static_cast<unsigned long long>(max_token_count)) return false;
        target = static_cast<long>(value);
        return true;
    }
    const auto value = found->get<long long>();
    if (value < 0 || value > max_token_count) return false;
    target = static_cast<long>(value);
    return true;
}

// The text of an HTML page's <title>, or empty.
std::string html_title(std::string_view body) {
    // The lowered copy makes the tag search ignore case, and the cut bounds the work on a huge
    // page. Offsets found in it are used on the original body, so lower_case must keep every byte
    // in its place.
    const std::string lowered = lower_case(body.substr(0, std::min<std::size_t>(body.size(), 64 * 1024)));
    const auto open = lowered.find("<title");
    if (open == std::string::npos) return {};
    // Looking for the '>' separately lets the tag carry attributes: <TITLE lang="en">Bad
    // Gateway</TITLE> gives "Bad Gateway".
    const auto start = lowered.find('>', open);
    if (start == std::string::npos) return {};
    const auto end = lowered.find("</title", start);
    if (end == std::string::npos) return {};
    return body_excerpt(body.substr(start + 1, end - start - 1));
}

}  // namespace

json parse_or_discard(std::string_view body) {
    // Malformed input gives a discarded value instead of an exception, so callers must test
    // is_discarded() before they use the result.
    return json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
}

std::string string_field(const json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

chat_usage read_usage(const json& answer) {
    chat_usage usage;
    const auto found = answer.find("usage");
    if (found == answer.end() || !found->is_object()) return usage;
    usage.present = read_count(*found, "prompt_tokens", usage.prompt_tokens) &&
                    read_count(*found, "completion_tokens", usage.completion_tokens);
    // The prompt count may already be stored when the completion count fails, so both are reset
    // rather than reporting half a usage.
    if (!usage.present) usage = {};
    return usage;
}

std::string missing_content_reason(const std::string& refusal, const std::string& finish_reason,
                                   const std::vector<std::string>& secrets) {
    std::string reason = "the first choice has no text content";
    // A refusal explains more than a finish_reason, so it wins when both are there.
    if (!refusal.empty())
        return reason + " (the model refused: " + body_excerpt(without_secrets(refusal, secrets)) + ")";
    if (!finish_reason.empty()) {
        return reason + " (finish_reason " + body_excerpt(without_secrets(finish_reason, secrets), 40) + ")";
    }
    return reason;
}

std::string body_excerpt(std::string_view body, std::size_t max_chars) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    std::string excerpt;
    bool pending_space = false;
    while (!body.empty()) {
        if (blanks.find(body.front()) != std::string_view::npos) {
            // A space is only remembered here and written before the next visible character, so
            // leading and trailing blanks leave nothing behind.
            pending_space = !excerpt.empty();
            body.remove_prefix(1);
            continue;
        }
        // Tested only when another visible character is waiting: with a limit of 3, "abc  " gives
        // "abc" and "abcd" gives "abc...". The size counts escaped bytes, and the last character
        // is added whole, so the excerpt can run slightly past the limit.
        if (excerpt.size() >= max_chars) return excerpt + "...";
        if (pending_space) {
            excerpt += ' ';
            pending_space = false;
        }
        // Stepping by whole characters keeps a multi-byte one from being split. The loop relies on
        // a length of at least 1, for malformed bytes too.
        const std::size_t length = decode_utf8(body).length;
        excerpt += escaped_for_line(body.substr(0, length));
        body.remove_prefix(length);
    }
    return excerpt;
}

std::string not_json_problem(std::string_view body, const std::vector<std::string>& secrets) {
    return "the answer is not JSON (it begins \"" + body_excerpt(without_secrets(std::string(body), secrets), 60) +
           "\")";
}

chat_answer parse_chat_answer(std::string_view body, const std::vector<std::string>& secrets) {
    const json answer = parse_or_discard(body);
    if (answer.is_discarded()) {
        // An empty body fails to parse as well, but quoting its beginning would show nothing.
        if (body.empty()) throw answer_error("the answer is empty");
        throw answer_error(not_json_problem(body, secrets));
    }
    if (!answer.is_object()) throw answer_error("the answer is JSON but not a chat completion");
    const auto choices = answer.find("choices");
    if (choices == answer.end() || !choices->is_array()) throw answer_error("the answer has no list of choices");
    if (choices->empty()) throw answer_error("the answer's list of choices is empty");
    const json& choice = choices->front();
    // The order matters: operator[] on a const object requires the key to exist, so contains() has
    // to come first.
    if (!choice.is_object() || !choice.contains("message") || !choice["message"].is_object()) {
        throw answer_error("the first choice has no message");
    }
    const json& message = choice["message"];
    const auto content = message.find("content");
    if (content == message.end() || !content->is_string()) {
        throw answer_error(
            missing_content_reason(string_field(message, "refusal"), string_field(choice, "finish_reason"), secrets));
    }
    return {content->get<std::string>(), read_usage(answer)};
}

service_error parse_service_error(std::string_view body) {
    service_error error;
    const json parsed = parse_or_discard(body);
    if (parsed.is_discarded()) return error;
    // Set before the shape is checked, so that a bare array or number still counts as JSON and is
    // not searched for an HTML title.
    error.is_json = true;
    if (!parsed.is_object()) return error;
    const auto found = parsed.find("error");
    if (found != parsed.end() && found->is_object()) {
        error.message = string_field(*found, "message");
        error.type = string_field(*found, "type");
        error.param = string_field(*found, "param");
        error.code = string_field(*found, "code");
        // Some codes are numbers: 404 becomes "404", while null or a missing code stays empty.
        if (error.code.empty()) {
            if (const auto code = found->find("code"); code != found->end() && code->is_number_integer()) {
                error.code = code->dump();
            }
        }
    } else if (found != parsed.end() && found->is_string()) {
        error.message = found->get<std::string>();
    } else {
        // Without a usable `error`, the text is taken from a top-level `message`, then from
        // `detail`.
        error.message = string_field(parsed, "message");
        if (error.message.empty()) error.message = string_field(parsed, "detail");
    }
    return error;
}

std::string describe_service_error(std::string_view body, const std::vector<std::string>& secrets) {
    const service_error error = parse_service_error(body);
    const std::string redacted = without_secrets(std::string(body), secrets);
    if (!error.is_json) {
        const std::string title = html_title(redacted);
        return title.empty() ? body_excerpt(redacted) : title;
    }
    std::string text = body_excerpt(without_secrets(error.message, secrets), 300);
    // The message "Not found" with code 404 gives "Not found (code 404)"; with no message the
    // result is "code 404".
    if (!error.code.empty()) {
        text += (text.empty() ? "code " : " (code ") + body_excerpt(without_secrets(error.code, secrets), 60) +
                (text.empty() ? "" : ")");
    }
    // JSON with neither message nor code is still quoted, from the redacted body.
    return text.empty() ? body_excerpt(redacted) : text;
}

}  // namespace velloquin

#pragma once
// Reading the service's answers: pure functions over a response body, no I/O.
// Every input, however malformed, ends in a value or an answer_error.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin {

// Token counts of one answer's `usage`; `present` is false when it had none.
struct chat_usage {
    long prompt_tokens = 0;
    long completion_tokens = 0;
    bool present = false;
};

struct chat_answer {
    std::string content;  // choices[0].message.content, unchanged
    chat_usage usage;
};

// A 2xx body that holds no usable answer. The message says what is wrong
// ("the answer is not JSON", "the answer has no choices", ...).
struct answer_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws answer_error when the body is not JSON, `choices` is missing or
// empty, or the first choice's message has no string `content`. What the
// message quotes of the body holds none of `secrets`.
chat_answer parse_chat_answer(std::string_view body, const std::vector<std::string>& secrets = {});

// The fields of the service's {"error": {...}} body; a missing or non-string
// field is empty. Never throws.
struct service_error {
    std::string message;
    std::string type;
    std::string param;
    std::string code;
    bool is_json = false;  // the body parsed as JSON at all
};
service_error parse_service_error(std::string_view body);

// The service's own words for a failed exchange, for the end of an error line:
// "The model `x` does not exist (code model_not_found)", or, for a body that
// is not the service's error form, a short printable excerpt of it (the title
// of an HTML page, say). Empty when there is nothing to say. Never throws.
// Each of `secrets` is replaced by "[redacted]" before anything is cut short.
std::string describe_service_error(std::string_view body, const std::vector<std::string>& secrets = {});

// A short, single-line excerpt of an arbitrary body: runs of blanks (line
// breaks too) become one space, the rest is escaped for a terminal
// (base/terminal_text.h), and "..." follows when `max_chars` bytes did not
// hold it all.
std::string body_excerpt(std::string_view body, std::size_t max_chars = 100);

// What is wrong with a body that is no JSON: "the answer is not JSON (it
// begins "<the first 60 bytes, as body_excerpt>")". The secrets are taken
// out before the body is cut, so that no part of one is left at the cut.
std::string not_json_problem(std::string_view body, const std::vector<std::string>& secrets);

}  // namespace velloquin

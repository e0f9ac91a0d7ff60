#include "service/chat_stream.h"

#include "base/text_helpers.h"
#include "service/chat_json.h"
#include "service/secret_redaction.h"

namespace velloquin {

namespace {

using json = nlohmann::json;

constexpr std::string_view done_marker = "[DONE]";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first choice's delta, or nothing.
const json* first_delta(const json& event, std::string& finish_reason) {
    const auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array() || choices->empty()) return nullptr;
    const json& choice = choices->front();
    if (!choice.is_object()) return nullptr;
    if (std::string finish = string_field(choice, "finish_reason"); !finish.empty()) finish_reason = std::move(finish);
    const auto delta = choice.find("delta");
    return delta != choice.end() && delta->is_object() ? &*delta : nullptr;
}

}  // namespace

std::optional<bool> is_event_stream(std::string_view content_type, std::string_view first_bytes) {
    const std::string type = lower_case(trimmed(content_type));
    if (type.find("text/event-stream") != std::string::npos) return true;
    if (type.find("json") != std::string::npos) return false;
    std::size_t start = 0;
    // A byte order mark, then white space, may come first.
    if (first_bytes.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    while (start < first_bytes.size() && is_space(first_bytes[start])) ++start;
    const std::string_view rest = first_bytes.substr(start);
    if (rest.empty()) return std::nullopt;
    // Under any other type, or none, only what begins as an event stream is
    // one: a field name ("data:", "event:", "id:", "retry:") or a comment. An
    // HTML page or a gzip body is one whole answer, read and reported as such.
    for (const std::string_view field : {"data:", "event:", "id:", "retry:", ":"}) {
        if (rest.substr(0, field.size()) == field) return true;
        if (rest.size() < field.size() && field.substr(0, rest.size()) == rest) return std::nullopt;
    }
    return false;
}

bool chat_stream::feed(std::string_view bytes) {
    if (!done_ && !failed()) reader_.feed(bytes, [this](const sse_event& event) { take_event(event); });
    return !done_ && !failed();
}

void chat_stream::finish() {
    if (done_ || failed()) return;
    reader_.finish([this](const sse_event& event) { take_event(event); });
}

void chat_stream::take_event(const sse_event& event) {
    if (done_ || failed()) return;
    if (trimmed(event.data) == done_marker) {
        done_ = true;
        return;
    }
    const json parsed = parse_or_discard(event.data);
    if (parsed.is_object() && parsed.contains("error")) {
        service_error_ = event.data;
        return;
    }
    if (event.type == "error") {
        // Data that is not JSON becomes the message, its bytes that are not
        // UTF-8 replaced, so that any error event can be told.
        service_error_ =
            parsed.is_discarded()
                ? json({{"error", {{"message", event.data}}}}).dump(-1, ' ', false, json::error_handler_t::replace)
                : event.data;
        return;
    }
    if (!parsed.is_object()) {
        problem_ = "the answer stream holds an event that is not a chat answer (it begins \"" +
                   body_excerpt(without_secrets(event.data, secrets_), 60) + "\")";
        return;
    }
    if (const json* delta = first_delta(parsed, finish_reason_)) {
        if (std::string refusal = string_field(*delta, "refusal"); !refusal.empty()) refusal_ += refusal;
        const auto content = delta->find("content");
        if (content != delta->end() && content->is_string()) {
            content_seen_ = true;
            const std::string& piece = content->get_ref<const std::string&>();
            if (!piece.empty()) {
                content_ += piece;
                if (on_piece_) on_piece_(piece);
            }
        }
    }
    if (const chat_usage usage = read_usage(parsed); usage.present) usage_ = usage;
}

bool chat_stream::complete() const { return done_ || (!finish_reason_.empty() && !failed()); }

chat_answer chat_stream::answer() const {
    if (!content_seen_) throw answer_error(missing_content_reason(refusal_, finish_reason_, secrets_));
    return {content_, usage_};
}

}  // namespace velloquin

/*
 * Builds the bytes of a streamed chat answer and cuts them into timed pieces. Each JSON event goes
 * through one builder, so role, content, finish and usage events have the same top-level fields
 * and differ in choices and usage. Cutting goes by byte count alone, so a piece may end in the
 * middle of an event or of a UTF-8 character.
 */
#include "support/fake_stream.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace velloquin::testing {

namespace {

using json = nlohmann::ordered_json;

std::string event_of(const json& choices, const json& usage) {
    const json chunk = {
        {"id", "chatcmpl-fake0001"},
        {"object", "chat.completion.chunk"},
        {"created", 1767225600},
        {"model", "gpt-4-0613"},
        {"system_fingerprint", nullptr},
        {"choices", choices},
        {"usage", usage},
    };
    return "data: " + chunk.dump() + "\n\n";
}

json choice_with(const json& delta, const json& finish_reason = nullptr) {
    return json::array({{{"index", 0}, {"delta", delta}, {"logprobs", nullptr}, {"finish_reason", finish_reason}}});
}

}  // namespace

std::string content_event(const std::string& content) { return event_of(choice_with({{"content", content}}), nullptr); }

std::string answer_events(const std::vector<std::string>& contents, int prompt_tokens, int completion_tokens,
                          bool usage) {
    std::string events = event_of(choice_with({{"role", "assistant"}, {"content", ""}, {"refusal", nullptr}}), nullptr);
    for (const std::string& content : contents) events += content_event(content);
    events += event_of(choice_with(json::object(), "stop"), nullptr);
    if (usage) {
        // The usage event has an empty choices array, so a reader of the stream cannot count on a
        // first choice.
        events += event_of(json::array(), {{"prompt_tokens", prompt_tokens},
                                           {"completion_tokens", completion_tokens},
                                           {"total_tokens", prompt_tokens + completion_tokens}});
    }
    return events + "data: [DONE]\n\n";
}

fake_reply streamed_reply(const std::string& bytes, const std::vector<std::size_t>& sizes,
                          std::chrono::milliseconds delay) {
    fake_reply reply;
    reply.content_type = "text/event-stream";
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        // At least one byte per piece, since a size of 0 would never advance the loop. With 10
        // bytes and sizes {3, 4} the pieces hold 3, 4 and 3 bytes: substr cuts the last one short.
        const std::size_t size =
            sizes.empty() ? bytes.size() : std::max<std::size_t>(1, sizes[std::min(i, sizes.size() - 1)]);
        reply.stream.push_back({bytes.substr(at, size), delay});
        at += size;
    }
    return reply;
}

}  // namespace velloquin::testing

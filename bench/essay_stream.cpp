/*
 * Builds a predictable token list, renders it as one event-stream text and cuts that text into
 * timed writes for the fake service's reply.
 */
#include "essay_stream.h"

#include "support/fake_stream.h"

namespace velloquin::bench {

std::vector<std::string> essay_tokens(std::size_t count) {
    static const char* const words[] = {"the",    "study",  "measures", "how",   "often", "results",
                                        "hold",   "across", "samples",  "and",   "why",   "methods",
                                        "matter", "for",    "each",     "claim."};
    std::vector<std::string> result;
    for (std::size_t i = 0; i < count; ++i) result.push_back((i == 0 ? "" : " ") + std::string(words[i % 16]));
    return result;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const auto& piece : pieces) text += piece;
    return text;
}

bool asks_for_the_essay(const velloquin::testing::recorded_request& request) {
    return request.body.find("Take the following concatenation") != std::string::npos;
}

velloquin::testing::fake_reply event_per_write(const std::vector<std::string>& pieces,
                                               std::chrono::milliseconds first_pause, std::chrono::milliseconds pause) {
    const std::string events = velloquin::testing::answer_events(pieces, 1000, static_cast<int>(pieces.size()));
    velloquin::testing::fake_reply reply;
    reply.content_type = "text/event-stream";
    for (std::size_t at = 0; at < events.size();) {
        // The cut falls after the blank line that ends an event, so each write starts with a fresh
        // event.
        const std::size_t end = events.find("\n\n", at) + 2;
        reply.stream.push_back({events.substr(at, end - at), reply.stream.empty() ? first_pause : pause});
        at = end;
    }
    // The role event is write 0 at this point and carries first_pause; joining the first text
    // event onto it keeps that wait and drops the second write's own pause, so at least two events
    // must exist.
    reply.stream[0].bytes += reply.stream[1].bytes;
    reply.stream.erase(reply.stream.begin() + 1);
    return reply;
}

}  // namespace velloquin::bench

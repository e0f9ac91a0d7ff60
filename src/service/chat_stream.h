#pragma once
// A chat answer sent as server-sent events ("stream": true), read as it
// arrives: the text pieces of choices[0].delta.content, the usage the last
// event carries, an error the service sends inside the stream, and the
// closing "data: [DONE]". Pure: no I/O.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/chat_answer.h"
#include "service/sse_reader.h"

namespace velloquin {

// What a streamed answer hands out while it arrives. Empty callbacks are
// skipped. They are called while the transfer runs and must not throw.
struct answer_pieces {
    // The answer's next text, in order, always whole UTF-8 characters.
    std::function<void(const std::string&)> piece;
    // The pieces handed out so far are void: the request is sent again and
    // its pieces start from the beginning.
    std::function<void()> restart;
};

// Whether a 2xx body is an event stream rather than one whole answer: from
// its Content-Type (text/event-stream, or JSON), else from its first bytes
// (an event field or a comment). Nothing while too little has arrived to tell.
std::optional<bool> is_event_stream(std::string_view content_type, std::string_view first_bytes);

class chat_stream {
public:
    // What the stream's messages quote of it holds none of `secrets`.
    explicit chat_stream(std::function<void(const std::string&)> on_piece = {}, std::vector<std::string> secrets = {})
        : on_piece_(std::move(on_piece)), secrets_(std::move(secrets)) {}

    // Reads the next bytes. Returns false once the stream needs no more: it
    // is done, or it failed (the service sent an error, an event is not JSON).
    bool feed(std::string_view bytes);
    // The body ended.
    void finish();

    bool done() const { return done_; }  // "data: [DONE]" arrived
    // The answer is whole: "[DONE]" arrived, or the choice told its
    // finish_reason (some servers close the stream there without "[DONE]").
    bool complete() const;
    bool failed() const { return !service_error_.empty() || !problem_.empty(); }
    // The data of the event that carried the service's {"error": ...}, or empty.
    const std::string& service_error_event() const { return service_error_; }
    // What is wrong with an event that is not a chat answer piece, or empty.
    const std::string& problem() const { return problem_; }

    // The whole answer; throws answer_error when no text content came.
    chat_answer answer() const;

private:
    void take_event(const sse_event& event);

    std::function<void(const std::string&)> on_piece_;
    std::vector<std::string> secrets_;
    sse_reader reader_;
    std::string content_;
    bool content_seen_ = false;
    std::string refusal_;
    std::string finish_reason_;
    chat_usage usage_;
    bool done_ = false;
    std::string service_error_;
    std::string problem_;
};

}  // namespace velloquin

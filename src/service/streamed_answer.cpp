#include "service/streamed_answer.h"

#include "service/request_observer.h"

namespace velloquin {

streamed_answer::streamed_answer(const answer_pieces* pieces, const std::vector<std::string>& secrets)
    : pieces_(pieces), secrets_(secrets), stream_(new_stream()) {}

chat_stream streamed_answer::new_stream() {
    return chat_stream(
        [this](const std::string& piece) {
            gave_pieces_ = true;
            if (pieces_ != nullptr) notify(pieces_->piece, piece);
        },
        secrets_);
}

void streamed_answer::begin() {
    kind_ = kind::undecided;
    status_ = 0;
    headers_.clear();
    gave_pieces_ = false;
    stream_ = new_stream();
}

bool streamed_answer::take(const http_reply& so_far, std::string_view bytes) {
    if (so_far.status < 200 || so_far.status >= 300) return true;
    status_ = so_far.status;
    if (kind_ == kind::undecided) {
        const auto type = so_far.headers.find("content-type");
        const auto stream =
            is_event_stream(type == so_far.headers.end() ? std::string_view() : type->second, so_far.body);
        if (!stream) return true;
        kind_ = *stream ? kind::stream : kind::whole;
        headers_ = so_far.headers;
        // Everything so far, these bytes included, is the stream's beginning.
        return kind_ == kind::whole || stream_.feed(so_far.body);
    }
    return kind_ == kind::whole || stream_.feed(bytes);
}

void streamed_answer::finish(const std::string& host) {
    if (kind_ != kind::stream) return;
    stream_.finish();
    if (!stream_.complete() && !stream_.failed()) {
        throw transport_error(transport_failure::dropped, "the answer from " + host + " ended before it was complete",
                              /*sent=*/true);
    }
}

std::string streamed_answer::failure_line(const failure_context& context) const {
    if (!stream_.service_error_event().empty())
        return stream_error_line(context, stream_.service_error_event(), secrets_);
    return answer_failure_line(context, status_, stream_.problem());
}

void streamed_answer::hand_whole(const std::string& content) {
    if (pieces_ == nullptr || content.empty()) return;
    gave_pieces_ = true;
    notify(pieces_->piece, content);
}

void streamed_answer::restart_pieces() const {
    if (gave_pieces_ && pieces_ != nullptr) notify(pieces_->restart);
}

}  // namespace velloquin

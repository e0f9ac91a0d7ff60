#pragma once
// The answer to a request sent with "stream": true, one attempt at a time. Read as an
// event stream while it arrives when the service streams; kept whole and read
// at the end, as any answer, when the service ignores "stream" and sends one
// JSON body. Error answers (not 2xx) are always read whole.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "service/chat_failure.h"
#include "service/chat_stream.h"
#include "service/http_transport.h"

namespace velloquin {

class streamed_answer {
public:
    // `pieces` may be null: the stream is read, nothing is handed out. No
    // failure line shows any of `secrets`.
    streamed_answer(const answer_pieces* pieces, const std::vector<std::string>& secrets);
    streamed_answer(const streamed_answer&) = delete;
    streamed_answer& operator=(const streamed_answer&) = delete;

    // A new attempt: nothing of an earlier one counts.
    void begin();

    // The transport's body tap; false once the stream is done ("[DONE]":
    // nothing after it matters) or failed.
    bool take(const http_reply& so_far, std::string_view bytes);

    // Throws transport_error (dropped) when a stream ended before it was
    // complete: before "[DONE]" and before its choice's finish_reason.
    void finish(const std::string& host);

    bool is_stream() const { return kind_ == kind::stream; }
    // The stream's answer is whole (see chat_stream::complete), even if the
    // connection then dropped.
    bool done() const { return is_stream() && stream_.complete(); }
    bool failed() const { return stream_.failed(); }
    long status() const { return status_; }  // of a stream
    // The headers of a stream's answer (the service's budget among them),
    // kept for a transfer abandoned once the stream was done.
    const std::map<std::string, std::string>& headers() const { return headers_; }
    // The one line for a stream that failed: the service's own error, or what
    // is wrong with the stream.
    std::string failure_line(const failure_context& context) const;
    // The whole answer of a finished stream; throws answer_error.
    chat_answer answer() const { return stream_.answer(); }

    // A whole (unstreamed) answer, handed out as one piece.
    void hand_whole(const std::string& content);
    // Before the request is sent again: pieces handed out are void.
    void restart_pieces() const;

private:
    enum class kind { undecided, stream, whole };

    chat_stream new_stream();

    const answer_pieces* pieces_;
    kind kind_ = kind::undecided;
    long status_ = 0;
    std::map<std::string, std::string> headers_;
    const std::vector<std::string>& secrets_;
    bool gave_pieces_ = false;
    chat_stream stream_;
};

}  // namespace velloquin

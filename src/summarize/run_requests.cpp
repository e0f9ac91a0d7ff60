/*
 * Stands between a run and the chat client, so that callers need not know whether an answer was
 * stored or sent. Summaries may be looked up first; whatever has to be sent goes through one
 * private method, which also does the recording. The counters are atomic because summaries can be
 * requested concurrently.
 */
#include "summarize/run_requests.h"

namespace velloquin {

run_requests::run_requests(chat_client& client, run_record* record, bool reuse)
    : client_(client), record_(record), reuse_(reuse), url_(chat_completions_url(client.settings().base_url)) {}

std::string run_requests::summary(const chat_request& request, const std::string& operation,
                                  const request_observer& observer, const std::atomic<bool>* cancelled) {
    ++summaries_;
    if (record_ != nullptr && reuse_) {
        // The key is the URL with the full request body, the same pair send() records, so both
        // places must build it alike.
        if (std::optional<std::string> stored = record_->stored_answer(url_, chat_request_body(request))) {
            ++reused_;
            client_.count_reused();
            return std::move(*stored);
        }
    }
    return send(request, operation, observer, cancelled);
}

std::string run_requests::essay(const chat_request& request, const std::string& operation,
                                const request_observer& observer, const std::atomic<bool>* cancelled,
                                const answer_pieces* pieces) {
    return send(request, operation, observer, cancelled, pieces);
}

std::string run_requests::send(const chat_request& request, const std::string& operation,
                               const request_observer& observer, const std::atomic<bool>* cancelled,
                               const answer_pieces* pieces) {
    chat_answer answer = client_.answer(request, operation, observer, cancelled, pieces);
    if (record_ != nullptr) {
        // Recorded before the content is moved out below; a client call that throws records
        // nothing.
        record_->record_answer({url_, chat_request_body(request), request.model, answer.content, answer.usage});
    }
    return std::move(answer.content);
}

}  // namespace velloquin

#pragma once
// The requests of one run as they meet the store: a chunk-type request
// (a chunk summary or a condensing step) is answered from the store when it
// holds the answer and reuse is on; every answer the service gives is
// recorded the moment it arrives. The final request is always sent.

#include <atomic>
#include <cstddef>
#include <string>

#include "service/chat_client.h"
#include "summarize/answer_store.h"

namespace velloquin {

class run_requests {
public:
    // Without a record (null), requests go straight to the client.
    run_requests(chat_client& client, run_record* record = nullptr, bool reuse = false);

    const service_settings& settings() const { return client_.settings(); }

    // A chunk summary or a condensing step.
    std::string summary(const chat_request& request, const std::string& operation, const request_observer& observer,
                        const std::atomic<bool>* cancelled);
    // The final essay: always sent.
    std::string essay(const chat_request& request, const std::string& operation, const request_observer& observer,
                      const std::atomic<bool>* cancelled, const answer_pieces* pieces = nullptr);

    // Chunk-type requests asked for so far, and how many of them were
    // answered from the store.
    std::size_t summaries() const { return summaries_; }
    std::size_t reused() const { return reused_; }

private:
    std::string send(const chat_request& request, const std::string& operation, const request_observer& observer,
                     const std::atomic<bool>* cancelled, const answer_pieces* pieces = nullptr);

    chat_client& client_;
    run_record* record_;
    const bool reuse_;
    const std::string url_;
    std::atomic<std::size_t> summaries_{0};
    std::atomic<std::size_t> reused_{0};
};

}  // namespace velloquin

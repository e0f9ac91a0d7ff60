#pragma once
// Chat completions through one exchange with the service: each request in
// the form the service accepts, its answer read (whole or streamed), and what
// all requests cost. Calls may come from several threads at once.

#include <atomic>
#include <mutex>
#include <string>

#include "config/service_settings.h"
#include "service/chat_answer.h"
#include "service/chat_request.h"
#include "service/chat_stream.h"
#include "service/request_observer.h"
#include "service/service_exchange.h"

namespace velloquin {

// What a run cost, summed over every answered request. `reused` counts the
// answers taken from an earlier run instead of being asked for again; their
// tokens are not counted.
struct chat_totals {
    long requests = 0;
    long prompt_tokens = 0;
    long completion_tokens = 0;
    bool usage_seen = false;
    long reused = 0;
};

// What was spent between two readings of a client's totals.
chat_totals operator-(const chat_totals& after, const chat_totals& before);

// "4 requests, 5265 prompt tokens, 1327 completion tokens", "1 request, 1
// prompt token, ..." (tokens only when the answers carried usage); with
// reused answers "1 request sent, 20 answers reused, ...".
std::string describe_totals(const chat_totals& totals);

// "<base_url without trailing slashes>/chat/completions"
std::string chat_completions_url(const std::string& base_url);

class chat_client {
public:
    // `requests_at_once`: the most requests its callers send at once (a
    // batch's papers times concurrent_requests); 0: concurrent_requests.
    explicit chat_client(service_settings settings, client_hooks hooks = {}, int requests_at_once = 0);

    const service_settings& settings() const { return exchange_.settings(); }
    // What every request of this client goes through (the model list's too).
    const service_exchange& exchange() const { return exchange_; }

    // choices[0].message.content unchanged, with its usage; an empty or blank
    // answer is an error. Retries, waits, cancelling and errors are those of
    // service_exchange::send; `operation` names the request in them. A
    // parameter the service refuses is sent as it asks, in this request and
    // every later one (observer.notice says so once). A model that does not
    // exist fails with the models the service offers. A streamed answer is
    // handed to `pieces` as it arrives (pieces.restart before a retry); a
    // whole one as one piece. Only attempts that went out are counted.
    chat_answer answer(const chat_request& request, const std::string& operation, const request_observer& observer,
                       const std::atomic<bool>* cancelled = nullptr, const answer_pieces* pieces = nullptr);

    // The same, the text alone.
    std::string complete(const chat_request& request, const std::string& operation, const request_observer& observer,
                         const std::atomic<bool>* cancelled = nullptr, const answer_pieces* pieces = nullptr);

    // Counts an answer taken from an earlier run in the totals.
    void count_reused();

    chat_totals totals() const;

private:
    chat_request adapted(const chat_request& request) const;
    bool learn(const parameter_adaptation& adaptation);
    chat_answer read_answer(const http_reply& reply, streamed_answer& stream, const std::string& operation,
                            const request_observer& observer);
    void count_request(const request_observer& observer);
    void count_usage(long prompt_tokens, long completion_tokens, const request_observer& observer);

    service_exchange exchange_;
    mutable std::mutex mutex_;
    chat_totals totals_;
    refused_parameters refused_;  // kept for every later request
};

}  // namespace velloquin

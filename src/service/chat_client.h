#pragma once
// The chat-completion client: credentials set once, one blocking request at a
// time per call (calls may come from several threads), retries on transient
// failures, errors a user can act on.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "config/service_settings.h"
#include "service/chat_answer.h"
#include "service/chat_stream.h"
#include "service/http_transport.h"
#include "service/request_observer.h"

namespace velloquin {

struct service_error;
struct failure_context;

struct chat_request {
    std::string model;
    std::string system_content;
    std::string user_content;
    int max_tokens = 0;
    int n = 1;
    double temperature = 0.7;
    // Forms some newer models ask for (see chat_client): the bound sent as
    // max_completion_tokens instead of max_tokens; no temperature at all.
    bool use_max_completion_tokens = false;
    bool send_temperature = true;
    // The answer as server-sent events: "stream": true and, unless
    // `stream_usage` is off, "stream_options": {"include_usage": true}.
    bool stream = false;
    bool stream_usage = true;
};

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

// Seams for tests: time bounds, the wait before a retry, the random factor.
struct client_hooks {
    transfer_limits limits;
    std::function<void(std::chrono::milliseconds)> sleep;  // default: sleep_for
    std::function<double()> jitter;                        // in [0.75, 1]; default: random
};

// The exact JSON body sent for `request`: model, messages (system, user),
// max_tokens, n, temperature, then stream and stream_options when streaming,
// in that order.
std::string chat_request_body(const chat_request& request);

// "<base_url without trailing slashes>/chat/completions"
std::string chat_completions_url(const std::string& base_url);

class chat_client {
public:
    explicit chat_client(service_settings settings, client_hooks hooks = {});

    const service_settings& settings() const { return settings_; }
    // The time bounds, waits and random factor every request of this client uses.
    const client_hooks& hooks() const { return hooks_; }

    // Sends the request and returns choices[0].message.content unchanged; an
    // empty or blank answer is an error, not retried. Connection failures,
    // timeouts, 408, 409, 429 and 5xx are retried (three attempts in all;
    // observer.retrying before each wait), as long as the attempts and waits
    // stay within hooks.limits.request. A 400 that names
    // max_tokens or temperature as unsupported is answered by sending the
    // form the service asks for; that form is then kept for every later
    // request of this client (observer.notice says so once).
    // `operation` names the request in errors and notices. Throws
    // run_error with one line: operation, HTTP status, the service's
    // own message; never the API key. A failure every later request would
    // meet too (refused key, no such model, no connection) is thrown as
    // service_unusable.
    // A model that does not exist is answered by asking the service's model
    // list; the error then ends with the models it offers.
    // When `cancelled` is given and turns true, the request is abandoned
    // (also while it waits to retry) with run_cancelled.
    // A 429 pauses every request of this client, not just the one that got it.
    // Only requests that went out are counted in totals().
    // A streaming request's answer is read as it arrives and handed to
    // `pieces` (a whole answer, from a service that does not stream, as one
    // piece); a stream cut before its end is retried like a lost connection,
    // after pieces.restart. A service that refuses stream_options, or stream
    // itself, is answered like a refused max_tokens.
    std::string complete(const chat_request& request, const std::string& operation, const request_observer& observer,
                         const std::atomic<bool>* cancelled = nullptr, const answer_pieces* pieces = nullptr);

    // The same, with the answer's usage figures.
    chat_answer answer(const chat_request& request, const std::string& operation, const request_observer& observer,
                       const std::atomic<bool>* cancelled = nullptr, const answer_pieces* pieces = nullptr);

    // Counts an answer taken from an earlier run in the totals.
    void count_reused();

    chat_totals totals() const;

private:
    struct adaptations {
        bool max_completion_tokens = false;
        bool no_temperature = false;
        bool no_stream_options = false;
        bool no_stream = false;
    };

    std::vector<std::string> header_lines() const;
    chat_request adapted(const chat_request& request) const;
    bool adapt_to_refusal(chat_request& form, long status, const service_error& error,
                          const request_observer& observer);
    void wait_before_retry(const std::string& operation, const std::string& reason, std::chrono::milliseconds wait,
                           int retry, const request_observer& observer, const std::atomic<bool>* cancelled);
    void pause_everyone_for(std::chrono::milliseconds wait);
    void wait_for_shared_pause(const std::atomic<bool>* cancelled);
    void wait(std::chrono::milliseconds wait, const std::atomic<bool>* cancelled);
    transfer_limits limits_until(std::chrono::steady_clock::time_point deadline, const failure_context& context,
                                 bool& cut) const;
    std::string out_of_time_note(bool retryable, int retries) const;
    std::string redacted(std::string message) const;
    void count_request(const request_observer& observer);
    void count_usage(long prompt_tokens, long completion_tokens, const request_observer& observer);

    service_settings settings_;
    client_hooks hooks_;
    std::string url_;
    std::vector<std::string> secrets_;  // what no message may show
    mutable std::mutex mutex_;
    chat_totals totals_;
    adaptations adaptations_;
    // After a 429 no request of this client starts before this moment.
    std::chrono::steady_clock::time_point paused_until_{};
};

}  // namespace velloquin

#pragma once
// One request to the service, of any kind: a chat completion (its answer
// whole or streamed) or a look at the list of models. The exchange owns what
// every request shares: the URL, the headers, the attempts within the time
// one request may take, the waits before retries (cancellable), the pacing
// of all requests of a client, and the one line a failure ends in, which
// never shows a secret of the settings.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/service_settings.h"
#include "service/chat_failure.h"
#include "service/chat_request.h"
#include "service/http_transport.h"
#include "service/next_step.h"
#include "service/request_observer.h"
#include "service/request_pacing.h"
#include "service/streamed_answer.h"

namespace velloquin {

// Seams for tests: time bounds, the wait before a retry, the random factor,
// the clock and wait of a request held for the rate limit.
struct client_hooks {
    transfer_limits limits;
    std::function<void(std::chrono::milliseconds)> sleep;  // default: sleep_for
    std::function<double()> jitter;                        // in [0.75, 1]; default: random
    pacer_hooks pacing;
};

// "<base_url without trailing slashes>/<path>"
std::string service_url(const std::string& base_url, std::string_view path);

struct exchange_request {
    std::string operation;  // names the request in every line: "chunk 2 of 5", "model list"
    std::string path;       // below base_url: "chat/completions", "models"
    // A chat completion, sent as a POST of chat_request_body(*form) and
    // adapted in place when the service refuses one of its parameters
    // (`adapted` hears of each). Null: a POST of `body`, or a GET when that
    // is empty too.
    chat_request* form = nullptr;
    std::string body{};
    std::function<void(const parameter_adaptation&)> adapted{};
    // Reads the answer while it arrives when the form streams, and holds it after.
    streamed_answer* stream = nullptr;
    // For a failure that names a missing model: the line to fail with
    // instead of the exchange's own, or empty to keep that.
    std::function<std::string(const failure_context&, const http_reply&)> missing_model_line{};
    // Statuses the caller reads itself: an answer with one of them is
    // returned as it came, neither retried nor failed on.
    std::function<bool(long status)> read_as_answer{};
};

class service_exchange {
public:
    // `requests_at_once`: the most chat requests its callers send at once (a
    // batch's papers times concurrent_requests); 0: concurrent_requests.
    explicit service_exchange(service_settings settings, client_hooks hooks = {}, int requests_at_once = 0);

    const service_settings& settings() const { return settings_; }
    const std::vector<std::string>& secrets() const { return secrets_; }
    // `message` without any secret the settings hold.
    std::string redacted(std::string message) const;

    // Sends `request` until an attempt brings a 2xx answer, and returns that.
    // What comes between attempts is decide_next_step's choice: at most
    // max_retries retries, each announced to observer.retrying, all attempts
    // and waits within hooks.limits.request. observer.sent hears of each
    // attempt that went out. Throws run_error with one line; service_unusable
    // when every later request would fail too (refused key, no such model, no
    // connection); run_cancelled once `cancelled` turns true, also while it
    // waits. A chat attempt first waits until the service's rate limits allow
    // it (observer.rate_limit_hold meanwhile; see request_pacing). Calls may
    // come from several threads at once.
    http_reply send(const exchange_request& request, const request_observer& observer,
                    const std::atomic<bool>* cancelled = nullptr) const;

private:
    pacer_ticket admit(const exchange_request& request, const request_observer& observer,
                       const std::atomic<bool>* cancelled, bool own_pause_waited) const;
    attempt_outcome attempt(const exchange_request& request, const failure_context& context,
                            std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancelled) const;
    transfer_limits limits_until(std::chrono::steady_clock::time_point deadline, const failure_context& context,
                                 bool& cut) const;
    request_progress progress(const failure_context& context, int retries,
                              std::chrono::steady_clock::time_point deadline, const chat_request* form) const;
    std::vector<std::string> header_lines(bool with_body) const;
    [[noreturn]] void give_up(const next_step& step, const exchange_request& request, const failure_context& context,
                              const http_reply& reply) const;
    void wait(std::chrono::milliseconds wait, const std::atomic<bool>* cancelled) const;

    service_settings settings_;
    client_hooks hooks_;
    std::vector<std::string> secrets_;  // what no line may show
    // Shared by every request of the client, whatever its constness.
    mutable request_pacing pacing_;
};

}  // namespace velloquin

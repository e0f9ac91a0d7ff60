#pragma once
// The chat-completion client: credentials set once, one blocking request at a
// time per call (calls may come from several threads), retries on transient
// failures, errors a user can act on.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "http_transport.h"
#include "run_observer.h"
#include "service_settings.h"

namespace velloquin {

struct chat_request {
    std::string model;
    std::string system_content;
    std::string user_content;
    int max_tokens = 0;
    int n = 1;
    double temperature = 0.7;
};

// What a run cost, summed over every answered request.
struct chat_totals {
    long requests = 0;
    long prompt_tokens = 0;
    long completion_tokens = 0;
    bool usage_seen = false;
};

// Seams for tests: time bounds, the wait before a retry, the random factor.
struct client_hooks {
    transfer_limits limits;
    std::function<void(std::chrono::milliseconds)> sleep;  // default: sleep_for
    std::function<double()> jitter;                        // in [0.75, 1]; default: random
};

// The exact JSON body sent for `request`.
std::string chat_request_body(const chat_request& request);

class chat_client {
public:
    explicit chat_client(service_settings settings, client_hooks hooks = {});

    const service_settings& settings() const { return settings_; }

    // Sends the request and returns choices[0].message.content unchanged.
    // `operation` names the request in errors and notices. Throws
    // pipeline_error with one line: operation, HTTP status, the service's
    // own message.
    std::string complete(const chat_request& request, const std::string& operation,
                         const run_observer& observer);

    chat_totals totals() const;

private:
    service_settings settings_;
    client_hooks hooks_;
    mutable std::mutex mutex_;
    chat_totals totals_;
};

}  // namespace velloquin

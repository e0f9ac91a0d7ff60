#pragma once
// Rate limits for the fake service, kept as the service keeps them: a budget
// of requests and one of tokens per minute, each refilled continuously. Every
// chat answer carries the six x-ratelimit-* headers; a request that would
// overdraw either budget gets a 429 with them and a Retry-After instead.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "support/fake_service.h"

namespace velloquin::testing {

struct service_limits {
    long long requests_per_minute = 0;  // 0: no limit on requests
    long long tokens_per_minute = 0;    // 0: no limit on tokens
    // How long a "minute" lasts: shorter ones let a benchmark meet its
    // limit many times over in little time.
    std::chrono::milliseconds minute{60000};
    // Off: the limits hold, but no answer tells them (a 429 still comes
    // with its Retry-After).
    bool send_headers = true;
};

// What a limited service did, counting chat requests only.
struct limit_tally {
    long answered = 0;              // let through
    long refused = 0;               // answered 429
    long long tokens_answered = 0;  // charged for those let through
};

// The tokens the service charges a chat request before answering it: the
// characters of its messages ÷ 4, rounded up, plus the answer's bound
// (max_tokens or max_completion_tokens). 0 when the body is not a chat request.
long long charged_tokens(const recorded_request& request);

// A duration as the service writes it in the reset headers: "120ms", "1s",
// "6m0s", "1h2m3.5s".
std::string service_duration(std::chrono::milliseconds duration);

class rate_limiter {
public:
    explicit rate_limiter(service_limits limits);

    // What `inner` answers to a chat request within the budget, with the
    // headers; a 429 with the headers and a Retry-After when it would
    // overdraw. Other requests (the model list) pass through unlimited.
    // `heard`, when given, hears of each chat request once decided.
    fake_service::responder limit(fake_service::responder inner);

    limit_tally tally() const;

    // Hears of each chat request: its status (200 or 429) and charged tokens.
    void on_decision(std::function<void(int status, long long tokens)> heard);

private:
    struct bucket {
        long long limit = 0;
        double left = 0;
    };
    void refill(std::chrono::steady_clock::time_point now);
    std::chrono::milliseconds time_to_whole(const bucket& budget) const;
    std::chrono::milliseconds time_to(const bucket& budget, double amount) const;
    void add_headers(fake_reply& reply) const;

    const service_limits limits_;
    mutable std::mutex mutex_;
    bucket requests_;
    bucket tokens_;
    std::chrono::steady_clock::time_point refilled_at_;
    limit_tally tally_;
    std::function<void(int, long long)> heard_;
};

}  // namespace velloquin::testing

#pragma once
// What a request tells its caller while it runs: notices meant for standard
// error, and retries. Empty callbacks are skipped.

#include <chrono>
#include <functional>
#include <string>

namespace velloquin {

// A request failed in a way worth retrying and will be sent again after `wait`.
struct retry_notice {
    std::string operation;  // "chunk 2 of 5", "condensing", "final essay"
    std::string reason;     // "rate limited", "HTTP 503", "connection failed", ...
    std::chrono::milliseconds wait{0};
    int retry = 1;  // 1 for the first retry
    int max_retries = 2;
};

// "chunk 2 of 5: rate limited, retrying in 4 s (retry 1 of 2)": how both
// front ends report a retry on standard error, after their program name.
std::string describe_retry(const retry_notice& notice);

// The wait of a retry in whole seconds, rounded up: what the user is shown.
long long whole_seconds(std::chrono::milliseconds wait);

// "rate limit: waiting 12 s": what both front ends add to the status line
// while requests wait for the service's rate limit.
std::string describe_rate_limit_wait(std::chrono::milliseconds left);

struct request_observer {
    std::function<void(const std::string&)> notice;     // warnings meant for standard error
    std::function<void(const retry_notice&)> retrying;  // a request waits before a retry
    // What the request cost, as the client counts it into its totals: each
    // attempt that went out (answered or not), and the usage of each answer
    // that carried one.
    std::function<void()> sent;
    std::function<void(long prompt_tokens, long completion_tokens)> used;
    // The request waits until the service's rate limit allows it, `left` to
    // go (told again each time the whole seconds change); then the wait ends.
    std::function<void(std::chrono::milliseconds left)> rate_limit_hold;
    std::function<void()> rate_limit_hold_ended;
};

template <typename Callback, typename... Args>
void notify(const Callback& callback, Args&&... args) {
    if (callback) callback(std::forward<Args>(args)...);
}

}  // namespace velloquin

#pragma once
// How the requests of one client are spaced: consulted before each attempt
// is sent, and told of every HTTP answer with what the exchange does next.
// It holds the pause after a 429, which every request of the client waits
// out, not just the one that got it; and it holds a chat request until the
// service's rate limits, as its answers' headers tell them, allow it (see
// request_pacer). Safe to share between threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "service/http_transport.h"
#include "service/next_step.h"
#include "service/request_pacer.h"

namespace velloquin {

class request_pacing {
public:
    // `most_at_once`: the chat requests the client's callers send at once;
    // `opening`: the most sent before the first answer (see rate_budget).
    request_pacing(int most_at_once, int opening, pacer_hooks hooks = {})
        : budget_(most_at_once, std::move(hooks), opening) {}

    // How long an attempt must still wait before it is sent.
    std::chrono::milliseconds hold() const;

    // How many pauses after a 429 have begun: a request that waited for its
    // place while this changed must wait out the new pause before it goes.
    std::uint64_t pauses() const;

    // Waits until the service's budget covers a chat attempt costing
    // `tokens` (see estimated_tokens); the ticket hears of its answer.
    // Throws run_cancelled once `cancelled` turns true.
    pacer_ticket admit(long long tokens, const std::atomic<bool>* cancelled, const pacer_observer& observer) {
        return budget_.admit(tokens, cancelled, observer);
    }

    // An attempt got `reply`; `step` is what its request does next. True
    // when the pause now held is that request's own wait before its retry
    // (it need not wait for it again).
    bool after_reply(const http_reply& reply, const next_step& step);

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point paused_until_{};
    std::uint64_t pauses_ = 0;
    request_pacer budget_;
};

}  // namespace velloquin

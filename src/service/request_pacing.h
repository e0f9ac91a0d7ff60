#pragma once
// How the requests of one client are spaced: consulted before each attempt
// is sent, and told of every HTTP answer with what the exchange does next.
// Today it holds the pause after a 429, which every request of the client
// waits out, not just the one that got it. Safe to share between threads.

#include <chrono>
#include <mutex>

#include "service/http_transport.h"
#include "service/next_step.h"

namespace velloquin {

class request_pacing {
public:
    // How long an attempt must still wait before it is sent.
    std::chrono::milliseconds hold() const;

    // An attempt got `reply`; `step` is what its request does next. True
    // when the pause now held is that request's own wait before its retry
    // (it need not wait for it again).
    bool after_reply(const http_reply& reply, const next_step& step);

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point paused_until_{};
};

}  // namespace velloquin

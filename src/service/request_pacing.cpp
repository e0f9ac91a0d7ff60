/*
 * Keeps one pause deadline for all requests of a client: after_reply sets it on a 429 that will be
 * retried, and hold tells how much is left, 0 once it has passed.
 */
#include "service/request_pacing.h"

#include <algorithm>

namespace velloquin {

std::chrono::milliseconds request_pacing::hold() const {
    std::lock_guard lock(mutex_);
    const auto remaining =
        std::chrono::ceil<std::chrono::milliseconds>(paused_until_ - std::chrono::steady_clock::now());
    return std::max(remaining, std::chrono::milliseconds(0));
}

std::uint64_t request_pacing::pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

bool request_pacing::after_reply(const http_reply& reply, const next_step& step) {
    if (reply.status != 429 || step.what != next_step::action::retry) return false;
    std::lock_guard lock(mutex_);
    // A later 429 cannot shorten the pause: with 8 s left, a new wait of 2 s changes nothing.
    paused_until_ = std::max(paused_until_, std::chrono::steady_clock::now() + step.wait);
    ++pauses_;
    return true;
}

}  // namespace velloquin

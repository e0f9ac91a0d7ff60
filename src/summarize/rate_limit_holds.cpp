/*
 * Tracks the remaining wait of each held thread and tells the listener the longest. Both public
 * methods change the map and call tell() under one mutex; the listener runs inside that lock, so
 * it must not call back into them.
 */
#include "summarize/rate_limit_holds.h"

#include <algorithm>

#include "service/request_observer.h"

namespace velloquin {

void rate_limit_holds::holding(std::chrono::milliseconds left) {
    std::lock_guard lock(mutex_);
    held_[std::this_thread::get_id()] = left;
    tell();
}

void rate_limit_holds::released() {
    std::lock_guard lock(mutex_);
    held_.erase(std::this_thread::get_id());
    tell();
}

// Called with the lock held, so that what is told keeps the order of the holds.
void rate_limit_holds::tell() {
    if (held_.empty()) {
        // The end is told only if a wait was told before it.
        if (shown_seconds_ >= 0) notify(changed_, std::nullopt);
        shown_seconds_ = -1;
        return;
    }
    const auto longest = std::max_element(held_.begin(), held_.end(), [](const auto& a, const auto& b) {
                             return a.second < b.second;
                         })->second;
    const long long seconds = whole_seconds(longest);
    if (seconds == shown_seconds_) return;
    shown_seconds_ = seconds;
    notify(changed_, longest);
}

}  // namespace velloquin

#pragma once
// A clock for the pacer that moves only when a hold sleeps: a request held
// for the rate limit returns at once, having "waited" on this clock.

#include <chrono>
#include <functional>
#include <mutex>

#include "service/request_pacer.h"

namespace velloquin::testing {

class stepping_clock {
public:
    pacer_hooks hooks() {
        return {[this] { return now(); },
                [this](std::chrono::milliseconds wait) {
                    std::function<void()> call;
                    {
                        std::lock_guard lock(mutex_);
                        now_ += wait;
                        slept_ += wait;
                        call = on_sleep_;
                    }
                    if (call) call();
                }};
    }
    pacer_time now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // The time the holds have slept in all.
    std::chrono::milliseconds slept() const {
        std::lock_guard lock(mutex_);
        return slept_;
    }
    // Called after each sleep.
    void on_sleep(std::function<void()> call) {
        std::lock_guard lock(mutex_);
        on_sleep_ = std::move(call);
    }

private:
    mutable std::mutex mutex_;
    pacer_time now_{std::chrono::hours(1)};
    std::chrono::milliseconds slept_{0};
    std::function<void()> on_sleep_;
};

}  // namespace velloquin::testing

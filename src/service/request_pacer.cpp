/*
 * Makes each request wait in admit until the shared rate_budget lets it go, then hands out a
 * ticket that reports how the request ended. The ticket's report changes the budget under the
 * mutex and wakes the waiting threads, which ask the budget again. Observer callbacks and the
 * sleep of a hold run without the mutex, so other requests can go or report meanwhile. The pacer
 * must outlive its tickets, which point to it.
 */
#include "service/request_pacer.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "base/run_error.h"
#include "service/request_observer.h"

namespace velloquin {

namespace {

// How often a held request looks at its cancel flag (which a signal handler
// may set, and so cannot notify anyone).
constexpr std::chrono::milliseconds poll_step{100};

pacer_hooks with_defaults(pacer_hooks hooks) {
    if (!hooks.now) hooks.now = [] { return std::chrono::steady_clock::now(); };
    if (!hooks.sleep) hooks.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    return hooks;
}

}  // namespace

pacer_ticket::pacer_ticket(pacer_ticket&& other) noexcept
    : pacer_(std::exchange(other.pacer_, nullptr)), request_(other.request_) {}

pacer_ticket& pacer_ticket::operator=(pacer_ticket&& other) noexcept {
    if (this != &other) {
        // The request held so far is reported first; otherwise it would stay counted as out with
        // no ticket left to end it.
        end();
        pacer_ = std::exchange(other.pacer_, nullptr);
        request_ = other.request_;
    }
    return *this;
}

pacer_ticket::~pacer_ticket() { end(); }

void pacer_ticket::end() {
    // Clearing the pointer as it is used means one report per ticket: after answered() or
    // withdraw(), the destructor finds null.
    if (pacer_ != nullptr) std::exchange(pacer_, nullptr)->ended(request_);
}

void pacer_ticket::answered(long status, const std::map<std::string, std::string>& headers) {
    if (pacer_ != nullptr) std::exchange(pacer_, nullptr)->answered(request_, status, headers);
}

void pacer_ticket::withdraw() {
    if (pacer_ != nullptr) std::exchange(pacer_, nullptr)->withdrawn(request_);
}

request_pacer::request_pacer(int most_at_once, pacer_hooks hooks, int opening)
    : hooks_(with_defaults(std::move(hooks))), budget_(most_at_once, opening) {}

int request_pacer::at_once() const {
    std::lock_guard lock(mutex_);
    return budget_.at_once();
}

pacer_ticket request_pacer::admit(long long tokens, const std::atomic<bool>* cancelled,
                                  const pacer_observer& observer) {
    long long shown_seconds = -1;  // the seconds last announced; -1 while not holding
    const auto end_hold = [&] {
        if (std::exchange(shown_seconds, -1) >= 0) notify(observer.released);
    };
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked at before the budget, so a cancelled request does not go even when there is room.
        if (cancelled != nullptr && cancelled->load()) {
            lock.unlock();
            end_hold();
            throw run_cancelled();
        }
        const pacer_time now = hooks_.now();
        const pacing_step step = budget_.next_step(now, tokens);
        if (step.what == pacing_step::kind::go) {
            // Counted under the same lock as the look at the budget, so two threads cannot take
            // the same room. Should `released` throw, the ticket's destructor still reports the
            // end, and needs the mutex free for that.
            pacer_ticket ticket(this, budget_.send(tokens));
            lock.unlock();
            end_hold();
            return ticket;
        }
        if (step.what == pacing_step::kind::wait_for_answer) {
            if (shown_seconds >= 0) {  // the hold's note goes first, without the lock; then look again
                lock.unlock();
                end_hold();
                lock.lock();
                continue;
            }
            // An answer wakes this early; the time limit is for the cancel flag, which notifies
            // nobody.
            changed_.wait_for(lock, poll_step);  // no gap between the look and the wait: no news is missed
            continue;
        }
        // Rounded up so that a remainder under a millisecond still sleeps 1 ms instead of
        // spinning.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(step.until - now);
        lock.unlock();
        if (whole_seconds(left) != shown_seconds) {
            shown_seconds = whole_seconds(left);
            notify(observer.holding, left);
        }
        // Short naps let the loop see a cancel, or a budget changed by another answer, before
        // `until`.
        hooks_.sleep(std::min(left, poll_step));
        lock.lock();
    }
}

void request_pacer::answered(std::uint64_t request, long status, const std::map<std::string, std::string>& headers) {
    const rate_limit_headers read = read_rate_limit_headers(headers);
    {
        std::lock_guard lock(mutex_);
        budget_.answered(request, hooks_.now(), status, read);
    }
    // All are woken, since one answer may make room for several requests, and their costs differ.
    changed_.notify_all();
}

void request_pacer::withdrawn(std::uint64_t request) {
    {
        std::lock_guard lock(mutex_);
        budget_.withdrawn(request);
    }
    changed_.notify_all();
}

void request_pacer::ended(std::uint64_t request) {
    {
        std::lock_guard lock(mutex_);
        budget_.ended(request);
    }
    changed_.notify_all();
}

}  // namespace velloquin

#pragma once
// One pacer per service, shared by every request to it (all papers of a
// batch, all chunk requests at once): a request goes out only when the
// service's budget, as its answers' headers last told it, covers it after
// what is already out, and when fewer requests are out than allowed at once
// (see rate_budget). Thread-safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "service/rate_budget.h"

namespace velloquin {

// Seams for tests: the clock and the wait of a hold.
struct pacer_hooks {
    std::function<pacer_time()> now;                       // default: steady_clock
    std::function<void(std::chrono::milliseconds)> sleep;  // default: sleep_for
};

// What the user is told while a request waits for the budget.
struct pacer_observer {
    // The request is held for the rate limit, `left` to go; called again
    // each time the whole seconds left change.
    std::function<void(std::chrono::milliseconds left)> holding;
    // The hold announced by `holding` is over (the request goes, or stops).
    std::function<void()> released;
};

class request_pacer;

// A request that went out through the pacer. Tell it the answer; one that
// ends without (a lost connection, a cancel, an exception) frees its place
// on destruction. A default ticket belongs to no pacer and does nothing.
class pacer_ticket {
public:
    pacer_ticket() = default;
    pacer_ticket(request_pacer* pacer, std::uint64_t request) : pacer_(pacer), request_(request) {}
    pacer_ticket(pacer_ticket&& other) noexcept;
    pacer_ticket& operator=(pacer_ticket&& other) noexcept;
    pacer_ticket(const pacer_ticket&) = delete;
    pacer_ticket& operator=(const pacer_ticket&) = delete;
    ~pacer_ticket();

    // The answer's status and headers (names in any case).
    void answered(long status, const std::map<std::string, std::string>& headers);

    // The request is not sent after all: its place is free, and it counts
    // against nothing.
    void withdraw();

private:
    void end();

    request_pacer* pacer_ = nullptr;
    std::uint64_t request_ = 0;
};

class request_pacer {
public:
    // `most_at_once`: the requests allowed out at once before any 429;
    // `opening`: before the first answer (see rate_budget; 0: most_at_once).
    explicit request_pacer(int most_at_once, pacer_hooks hooks = {}, int opening = 0);

    // Waits until a request costing `tokens` may go, and counts it as out.
    // Throws run_cancelled when `cancelled` turns true first (noticed within
    // 100 ms).
    pacer_ticket admit(long long tokens, const std::atomic<bool>* cancelled, const pacer_observer& observer);

    // The requests allowed out at once now.
    int at_once() const;

private:
    friend class pacer_ticket;
    void answered(std::uint64_t request, long status, const std::map<std::string, std::string>& headers);
    void ended(std::uint64_t request);
    void withdrawn(std::uint64_t request);

    pacer_hooks hooks_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a request ended or was answered
    rate_budget budget_;
};

}  // namespace velloquin

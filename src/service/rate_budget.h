#pragma once
// What the service's rate limits leave for the next request, as the answers'
// headers last told it, and how many requests may be out at once. Pure
// bookkeeping with the time passed in; request_pacer makes it thread-safe
// and does the waiting.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "service/rate_limit_headers.h"

namespace velloquin {

using pacer_time = std::chrono::steady_clock::time_point;

// What a request about to go must do first.
struct pacing_step {
    enum class kind {
        go,
        hold_until,       // the budget is short until `until`
        wait_for_answer,  // as many requests out as allowed, or the budget spent by requests still out
    };
    kind what = kind::go;
    pacer_time until{};
};

// Answers in a row without a 429 that give one more request at once back.
inline constexpr int answers_per_step_up = 10;

class rate_budget {
public:
    // `most_at_once` (at least 1): the requests allowed out at once before
    // any 429. Until the first answer comes back, with nothing known of the
    // budget, no more than `opening` go out (0: most_at_once): a batch's
    // first requests do not overdraw a small budget all at once.
    explicit rate_budget(int most_at_once, int opening = 0);

    // What a request costing `tokens` must do at `now`.
    pacing_step next_step(pacer_time now, long long tokens) const;

    // The request goes out: counted against the budget until it ends.
    // Returns its number, for answered() or ended().
    std::uint64_t send(long long tokens);

    // The request's answer came at `now` with `status` and the service's
    // budget headers: a budget lower than the one known (refilled until now)
    // replaces it. A 429 halves the requests allowed out at once (never
    // below 1), unless the request went out before the last cut: the answers
    // of one crowd cut once. Every `answers_per_step_up` other answers in a
    // row add one back, up to `most_at_once`.
    void answered(std::uint64_t request, pacer_time now, long status, const rate_limit_headers& headers);

    // The request ended without an answer (a lost connection, a cancel).
    // Like an answer without the budget headers, it stays counted until a
    // later request's answer tells the budget.
    void ended(std::uint64_t request);

    // The request was let out but never sent: it is not counted at all.
    void withdrawn(std::uint64_t request) { in_flight_.erase(request); }

    int at_once() const { return at_once_; }
    int in_flight() const { return static_cast<int>(in_flight_.size()); }

private:
    // One of the two budgets (tokens or requests) as an answer told it.
    struct view {
        long long remaining = 0;
        std::optional<long long> limit;
        std::optional<std::chrono::milliseconds> reset;
        pacer_time seen{};  // when the answer came

        bool refills() const;
        pacer_time whole_at() const;
        // What is left at `now`, with the refill since the answer.
        double at(pacer_time now) const;
    };
    struct flight {
        long long tokens = 0;
        int cuts = 0;  // cuts made before it went out
    };

    // The step for one budget, `need` being the request's cost in it and
    // `spent` what requests not yet in the view take from it.
    static pacing_step step_for(const view& seen, long long need, long long spent, bool anything_out, pacer_time now);
    long long spent(bool in_tokens) const;
    void keep_untold(std::uint64_t request, long long tokens);
    void forget_told(std::uint64_t told);
    static void update(std::optional<view>& seen, std::optional<long long> remaining, std::optional<long long> limit,
                       std::optional<std::chrono::milliseconds> reset, pacer_time now);

    const int most_at_once_;
    const int opening_;
    bool answered_once_ = false;
    int at_once_;
    int cuts_ = 0;
    int answers_without_429_ = 0;
    std::uint64_t next_request_ = 1;
    std::map<std::uint64_t, flight> in_flight_;
    // Requests that came back without telling the budget: their tokens.
    std::map<std::uint64_t, long long> untold_;
    std::optional<view> tokens_;
    std::optional<view> requests_;
};

}  // namespace velloquin

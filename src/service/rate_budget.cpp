#include "service/rate_budget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velloquin {

namespace {

using milliseconds_f = std::chrono::duration<double, std::milli>;

pacing_step go() { return {}; }
pacing_step hold_until(pacer_time until) { return {pacing_step::kind::hold_until, until}; }
pacing_step wait_for_answer() { return {pacing_step::kind::wait_for_answer, {}}; }

// The later of two holds; a hold before a wait for an answer (the budget is
// looked at again when the hold ends).
pacing_step stricter(const pacing_step& a, const pacing_step& b) {
    using kind = pacing_step::kind;
    if (a.what == kind::hold_until && b.what == kind::hold_until) return a.until >= b.until ? a : b;
    if (a.what == kind::hold_until) return a;
    if (b.what == kind::hold_until) return b;
    return a.what == kind::wait_for_answer ? a : b;
}

}  // namespace

rate_budget::rate_budget(int most_at_once, int opening)
    : most_at_once_(std::max(most_at_once, 1)),
      opening_(opening > 0 ? std::min(opening, most_at_once_) : most_at_once_),
      at_once_(most_at_once_) {}

bool rate_budget::view::refills() const { return limit && reset && reset->count() > 0 && *limit > remaining; }

pacer_time rate_budget::view::whole_at() const { return seen + reset.value_or(std::chrono::milliseconds(0)); }

// The service refills a budget evenly: from `remaining` when the answer came
// to `limit` when `reset` has passed. Without a limit the budget after the
// reset is unknown, and taken as enough for anything.
double rate_budget::view::at(pacer_time now) const {
    if (reset && now >= whole_at()) {
        return limit ? static_cast<double>(std::max(*limit, remaining)) : std::numeric_limits<double>::infinity();
    }
    if (!refills()) return static_cast<double>(remaining);
    const double share = milliseconds_f(now - seen).count() / static_cast<double>(reset->count());
    return static_cast<double>(remaining) + static_cast<double>(*limit - remaining) * share;
}

pacing_step rate_budget::step_for(const view& seen, long long need, long long spent, bool anything_out,
                                  pacer_time now) {
    if (seen.at(now) - static_cast<double>(spent) >= static_cast<double>(need)) return go();
    const bool refills = seen.refills();
    const pacer_time whole_at = seen.whole_at();

    if (seen.reset && now < whole_at) {
        const long long target = need + spent;
        if (!refills || target > *seen.limit) return hold_until(whole_at);
        const double wait_ms = static_cast<double>(target - seen.remaining) /
                               static_cast<double>(*seen.limit - seen.remaining) *
                               static_cast<double>(seen.reset->count());
        const pacer_time until = seen.seen + std::chrono::milliseconds(static_cast<long long>(std::ceil(wait_ms)));
        return hold_until(std::min(std::max(until, now + std::chrono::milliseconds(1)), whole_at));
    }
    // The reset has passed, or is unknown: requests still out will bring a
    // newer view; with none out, the service itself decides.
    return anything_out ? wait_for_answer() : go();
}

// What the requests still out may take from a budget, and those that came
// back without telling it: the service may count them after the answer that
// told the budget (they can reach it in another order than they left).
long long rate_budget::spent(bool in_tokens) const {
    long long spent = 0;
    for (const auto& [request, sent] : in_flight_) spent += in_tokens ? sent.tokens : 1;
    for (const auto& [request, tokens] : untold_) spent += in_tokens ? tokens : 1;
    return spent;
}

pacing_step rate_budget::next_step(pacer_time now, long long tokens) const {
    if (in_flight() >= (answered_once_ ? at_once_ : std::min(at_once_, opening_))) return wait_for_answer();
    pacing_step step = go();
    const bool anything_out = !in_flight_.empty();
    if (tokens_) step = stricter(step, step_for(*tokens_, std::max(tokens, 0LL), spent(true), anything_out, now));
    if (requests_) step = stricter(step, step_for(*requests_, 1, spent(false), anything_out, now));
    return step;
}

std::uint64_t rate_budget::send(long long tokens) {
    const std::uint64_t request = next_request_++;
    in_flight_[request] = flight{std::max(tokens, 0LL), cuts_};
    return request;
}

void rate_budget::update(std::optional<view>& seen, std::optional<long long> remaining, std::optional<long long> limit,
                         std::optional<std::chrono::milliseconds> reset, pacer_time now) {
    if (!remaining) return;
    // Requests that leave together may reach the service in any order, and
    // their answers come back in another: the lower budget, the last view
    // refilled until now included, is the one nearer the truth. A view
    // without a reset never refills, so a newer figure always replaces it.
    if (seen && seen->reset && seen->at(now) <= static_cast<double>(*remaining)) return;
    seen = view{*remaining, limit, reset, now};
}

// A request that came back without telling the budget is counted until a
// later request's answer tells it; with no budget known, there is nothing to
// take it from.
void rate_budget::keep_untold(std::uint64_t request, long long tokens) {
    if (tokens_ || requests_) untold_[request] = tokens;
}

// The untold requests that went out before `told`, whose answer told the
// budget, are in its figure.
void rate_budget::forget_told(std::uint64_t told) { untold_.erase(untold_.begin(), untold_.lower_bound(told)); }

void rate_budget::answered(std::uint64_t request, pacer_time now, long status, const rate_limit_headers& headers) {
    flight sent{0, cuts_};
    if (const auto found = in_flight_.find(request); found != in_flight_.end()) {
        sent = found->second;
        in_flight_.erase(found);
    }
    answered_once_ = true;
    update(tokens_, headers.remaining_tokens, headers.limit_tokens, headers.reset_tokens, now);
    update(requests_, headers.remaining_requests, headers.limit_requests, headers.reset_requests, now);
    if (headers.remaining_tokens || headers.remaining_requests) {
        forget_told(request);
    } else {
        keep_untold(request, sent.tokens);
    }
    if (status == 429) {
        answers_without_429_ = 0;
        if (sent.cuts == cuts_) {
            at_once_ = std::max(1, at_once_ / 2);
            ++cuts_;
        }
    } else if (++answers_without_429_ >= answers_per_step_up) {
        answers_without_429_ = 0;
        at_once_ = std::min(most_at_once_, at_once_ + 1);
    }
}

void rate_budget::ended(std::uint64_t request) {
    const auto found = in_flight_.find(request);
    if (found == in_flight_.end()) return;
    keep_untold(request, found->second.tokens);
    in_flight_.erase(found);
}

}  // namespace velloquin

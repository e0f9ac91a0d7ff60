/*
 * Wraps a responder so that chat requests are admitted or refused against two budgets that refill
 * with elapsed time. Each chat request is priced from its body, the budgets are brought up to
 * date, and then it is either charged to both or refused without charge. The rate-limit headers
 * are taken from the budgets in that same locked step, so they match the decision. One mutex
 * guards the budgets, the refill time, the tally and the callback; the callback and the wrapped
 * responder run outside it.
 */
#include "support/limited_service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace velloquin::testing {

namespace {

// Counts code points, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so "é" counts
// once although it takes two bytes.
long long characters(const std::string& text) {
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

std::string whole_or_fraction(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string written = text;
    // The three decimals guarantee a point, which stops the erasing of zeros: "10.000" becomes
    // "10." and then "10", and "3.500" becomes "3.5".
    written.erase(written.find_last_not_of('0') + 1);
    if (written.back() == '.') written.pop_back();
    return written;
}

}  // namespace

long long charged_tokens(const recorded_request& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("messages") || !body["messages"].is_array()) {
        return 0;
    }
    long long count = 0;
    for (const auto& message : body["messages"]) {
        if (message.is_object() && message.contains("content") && message["content"].is_string()) {
            count += characters(message["content"].get<std::string>());
        }
    }
    // When both keys hold integers, max_completion_tokens wins because it is read last. Ten
    // characters with a bound of 5 cost (10 + 3) / 4 + 5 = 8 tokens.
    long long bound = 0;
    for (const char* key : {"max_tokens", "max_completion_tokens"}) {
        if (body.contains(key) && body[key].is_number_integer()) bound = body[key].get<long long>();
    }
    return (count + 3) / 4 + bound;
}

std::string service_duration(std::chrono::milliseconds duration) {
    const long long ms = std::max<long long>(duration.count(), 0);
    if (ms < 1000) return std::to_string(ms) + "ms";
    const long long hours = ms / 3'600'000;
    const long long minutes = ms / 60'000 % 60;
    const double seconds = static_cast<double>(ms % 60'000) / 1000.0;
    std::string written;
    if (hours > 0) written += std::to_string(hours) + "h";
    // Minutes are written even when 0 once there are hours: 3600000 ms gives "1h0m0s".
    if (hours > 0 || minutes > 0) written += std::to_string(minutes) + "m";
    return written + whole_or_fraction(seconds) + "s";
}

rate_limiter::rate_limiter(service_limits limits)
    : limits_(limits),
      requests_{limits.requests_per_minute, static_cast<double>(limits.requests_per_minute)},
      tokens_{limits.tokens_per_minute, static_cast<double>(limits.tokens_per_minute)},
      refilled_at_(std::chrono::steady_clock::now()) {}

// The caller holds mutex_. Time is credited as a fraction of the configured minute: with a limit
// of 60, 500 ms of a 60000 ms minute add half a request. The cap keeps idle time from saving up
// more than one full budget.
void rate_limiter::refill(std::chrono::steady_clock::time_point now) {
    const double minutes = std::chrono::duration<double>(now - refilled_at_).count() /
                           std::chrono::duration<double>(limits_.minute).count();
    for (bucket* budget : {&requests_, &tokens_}) {
        budget->left = std::min(static_cast<double>(budget->limit), budget->left + minutes * budget->limit);
    }
    refilled_at_ = now;
}

std::chrono::milliseconds rate_limiter::time_to(const bucket& budget, double amount) const {
    if (budget.limit <= 0 || budget.left >= amount) return std::chrono::milliseconds(0);
    const double minutes = (amount - budget.left) / static_cast<double>(budget.limit);
    // Rounded up, so that the wait is not told too short: one request from an empty budget of 64
    // per 60000 ms takes 937.5 ms and gives 938.
    return std::chrono::milliseconds(
        static_cast<long long>(std::ceil(minutes * static_cast<double>(limits_.minute.count()))));
}

std::chrono::milliseconds rate_limiter::time_to_whole(const bucket& budget) const {
    return time_to(budget, static_cast<double>(budget.limit));
}

void rate_limiter::add_headers(fake_reply& reply) const {
    const auto add = [&](const char* what, const bucket& budget) {
        if (budget.limit <= 0 || !limits_.send_headers) return;
        const std::string name(what);
        reply.headers.emplace_back("x-ratelimit-limit-" + name, std::to_string(budget.limit));
        // Rounded down, because a part of a request or token admits nothing: 2.7 left is told as
        // 2.
        reply.headers.emplace_back("x-ratelimit-remaining-" + name,
                                   std::to_string(static_cast<long long>(std::floor(budget.left))));
        reply.headers.emplace_back("x-ratelimit-reset-" + name, service_duration(time_to_whole(budget)));
    };
    add("requests", requests_);
    add("tokens", tokens_);
}

// The returned responder keeps a pointer to this limiter, which must therefore outlive it.
fake_service::responder rate_limiter::limit(fake_service::responder inner) {
    return [this, inner = std::move(inner)](const recorded_request& request, std::size_t index) {
        if (!asks_for_chat(request)) return inner(request, index);
        const long long tokens = charged_tokens(request);
        fake_reply reply;
        bool admitted = false;
        std::function<void(int, long long)> heard;
        {
            std::lock_guard lock(mutex_);
            refill(std::chrono::steady_clock::now());
            const bool requests_short = requests_.limit > 0 && requests_.left < 1.0;
            const bool tokens_short = tokens_.limit > 0 && tokens_.left < static_cast<double>(tokens);
            // Both budgets are checked before either is charged, so a refused request takes
            // nothing from the one that had enough.
            admitted = !requests_short && !tokens_short;
            if (admitted) {
                if (requests_.limit > 0) requests_.left -= 1.0;
                if (tokens_.limit > 0) tokens_.left -= static_cast<double>(tokens);
                ++tally_.answered;
                tally_.tokens_answered += tokens;
            } else {
                ++tally_.refused;
                // The longer wait counts, since a retry needs both budgets; one that is not short
                // adds 0.
                const auto wait = std::max(time_to(requests_, 1.0), time_to(tokens_, static_cast<double>(tokens)));
                const char* which = tokens_short ? "tokens per min (TPM)" : "requests per min (RPM)";
                reply = error_reply(429,
                                    std::string("Rate limit reached for the model on ") + which + ": Limit " +
                                        std::to_string(tokens_short ? tokens_.limit : requests_.limit) +
                                        ". Please try again in " + service_duration(wait) + ".",
                                    tokens_short ? "tokens" : "requests", "rate_limit_exceeded");
                // Whole seconds, rounded up and at least 1: a wait of 1200 ms gives 2.
                reply.headers.emplace_back("retry-after",
                                           std::to_string(std::max<long long>(1, (wait.count() + 999) / 1000)));
            }
            add_headers(reply);  // as they stand once this request is counted
            heard = heard_;
        }
        // Called without the lock, so the callback may itself call tally(). It hears of an
        // admitted request before the wrapped responder answers it.
        if (heard) heard(admitted ? 200 : 429, tokens);
        if (!admitted) return reply;
        fake_reply answer = inner(request, index);
        answer.headers.insert(answer.headers.end(), reply.headers.begin(), reply.headers.end());
        return answer;
    };
}

limit_tally rate_limiter::tally() const {
    std::lock_guard lock(mutex_);
    return tally_;
}

// Replaces the earlier callback. A request already decided holds its own copy and may still call
// the old one.
void rate_limiter::on_decision(std::function<void(int status, long long tokens)> heard) {
    std::lock_guard lock(mutex_);
    heard_ = std::move(heard);
}

}  // namespace velloquin::testing

#pragma once
// The budget a service announces with every answer: the six
// x-ratelimit-{limit,remaining,reset}-{requests,tokens} headers, each read on
// its own. A header that is absent or malformed leaves its field empty.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velloquin {

struct rate_limit_headers {
    std::optional<long long> limit_requests;
    std::optional<long long> limit_tokens;
    std::optional<long long> remaining_requests;
    std::optional<long long> remaining_tokens;
    // Time until the budget is whole again.
    std::optional<std::chrono::milliseconds> reset_requests;
    std::optional<std::chrono::milliseconds> reset_tokens;

    // Whether any of the six was read.
    bool any() const;
};

// Reads the six headers from `headers` (names in any case). Never throws.
rate_limit_headers read_rate_limit_headers(const std::map<std::string, std::string>& headers);

// A count: decimal digits, blanks around allowed; nothing when malformed.
std::optional<long long> rate_limit_count(std::string_view text);

// A duration as the service writes it: numbers (fractions allowed) each with
// a unit h, m, s, ms, us (or µs) or ns, e.g. "120ms", "1s", "6m0s",
// "1h2m3.5s"; a plain number ("0", "2.5") is seconds. Rounded up to whole
// milliseconds. Nothing when malformed, negative, or beyond a day.
std::optional<std::chrono::milliseconds> rate_limit_duration(std::string_view text);

}  // namespace velloquin

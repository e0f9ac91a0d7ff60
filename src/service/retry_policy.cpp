/*
 * Decides whether a reply is worth retrying and how long to wait first. The service's own headers
 * come before the built-in rules: x-should-retry overrides the status, and requested_retry_wait
 * reads the wait asked for, while backoff_wait computes one from the retry's index. Header names
 * are looked up exactly as written here, so the maps must hold them in lower case.
 */
#include "service/retry_policy.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include <curl/curl.h>

#include "base/text_helpers.h"

namespace velloquin {

namespace {

constexpr double longest_requested_wait_seconds = 60.0;

// A plain decimal number (no sign other than '-', no "inf" or "nan").
std::optional<double> parse_number(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The whole text must be used up, so "5 s" and "1e3" are refused.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> header_number(const std::map<std::string, std::string>& headers, const char* name) {
    const auto found = headers.find(name);
    if (found == headers.end()) return std::nullopt;
    return parse_number(found->second);
}

// Seconds from `now` until the HTTP date in `text`.
std::optional<double> seconds_until_date(std::string_view text, std::chrono::system_clock::time_point now) {
    const auto when = http_date_time(text);
    if (!when) return std::nullopt;
    const auto target = std::chrono::system_clock::from_time_t(*when);
    return std::chrono::duration<double>(target - now).count();
}

}  // namespace

std::optional<std::time_t> http_date_time(std::string_view text) {
    // Copied because curl_getdate needs a terminating null, which a string_view does not promise.
    const std::string date(trimmed(text));
    if (date.empty()) return std::nullopt;
    const std::time_t when = curl_getdate(date.c_str(), nullptr);
    if (when == -1) return std::nullopt;
    return when;
}

bool is_retryable_reply(long status, const std::map<std::string, std::string>& headers) {
    if (const auto found = headers.find("x-should-retry"); found != headers.end()) {
        const std::string_view value = trimmed(found->second);
        if (value == "true") return true;
        if (value == "false") return false;
    }
    // Reached also when x-should-retry holds anything but exactly "true" or "false".
    return status == 408 || status == 409 || status == 429 || status >= 500;
}

std::optional<std::chrono::milliseconds> requested_retry_wait(const std::map<std::string, std::string>& headers,
                                                              std::chrono::system_clock::time_point now) {
    std::optional<double> seconds;
    if (const auto ms = header_number(headers, "retry-after-ms")) seconds = *ms / 1000.0;
    // A malformed retry-after-ms falls through to retry-after, but a readable one decides alone,
    // even if it is refused below.
    if (!seconds) {
        if (const auto found = headers.find("retry-after"); found != headers.end()) {
            seconds = parse_number(found->second);
            if (!seconds) seconds = seconds_until_date(found->second, now);
        }
    }
    // A date already past gives a negative number and is refused here, as are 0 and waits over 60
    // s.
    if (!seconds || !(*seconds > 0.0) || *seconds > longest_requested_wait_seconds) return std::nullopt;
    // At least 1 ms, as 0.0002 s would otherwise round to 0.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(*seconds * 1000.0)));
}

std::chrono::milliseconds backoff_wait(int retry_index, double jitter) {
    // Doubles from 0.5 s at index 0 up to 8 s from index 4 on. `jitter` is the share of it to
    // wait: index 2 with 0.5 gives 1000 ms.
    const double seconds = std::min(0.5 * std::pow(2.0, std::clamp(retry_index, 0, 30)), 8.0);
    return std::chrono::milliseconds(std::llround(seconds * std::clamp(jitter, 0.0, 1.0) * 1000.0));
}

}  // namespace velloquin

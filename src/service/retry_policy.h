#pragma once
// When a request to the service is sent again, and how long it waits first:
// the rules of the service's official clients.

#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velloquin {

// Up to two retries: three attempts in all.
inline constexpr int max_retries = 2;

// The moment an HTTP date names (Retry-After), in any of its three forms:
//   Sun, 06 Nov 1994 08:49:37 GMT    Sunday, 06-Nov-94 08:49:37 GMT    Sun Nov  6 08:49:37 1994
// read by libcurl; nothing when `text` is not a date.
std::optional<std::time_t> http_date_time(std::string_view text);

// Whether an HTTP answer with `status` is worth another attempt: 408, 409,
// 429 and every 5xx are; a header "x-should-retry: true|false" overrides.
// `headers` have lower-case names.
bool is_retryable_reply(long status, const std::map<std::string, std::string>& headers);

// The wait the service asks for, from "retry-after-ms" (milliseconds) or else
// "Retry-After" (seconds, fractions allowed, or an HTTP date, measured from
// `now`). Only a wait above 0 and at most 60 s counts; otherwise nothing.
std::optional<std::chrono::milliseconds> requested_retry_wait(const std::map<std::string, std::string>& headers,
                                                              std::chrono::system_clock::time_point now);

// The wait before retry `retry_index` (0 for the first) without a request
// from the service: min(0.5 * 2^retry_index, 8) seconds times `jitter`.
std::chrono::milliseconds backoff_wait(int retry_index, double jitter);

}  // namespace velloquin

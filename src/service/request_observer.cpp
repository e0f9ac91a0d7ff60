/*
 * Words the retry and rate-limit waits shown to the user, both rounded by whole_seconds.
 */
#include "service/request_observer.h"

namespace velloquin {

// Rounded up so a short wait is not shown as 0: 1 ms gives 1, 1001 ms gives 2.
long long whole_seconds(std::chrono::milliseconds wait) { return (wait.count() + 999) / 1000; }

std::string describe_retry(const retry_notice& notice) {
    return notice.operation + ": " + notice.reason + ", retrying in " + std::to_string(whole_seconds(notice.wait)) +
           " s (retry " + std::to_string(notice.retry) + " of " + std::to_string(notice.max_retries) + ")";
}

std::string describe_rate_limit_wait(std::chrono::milliseconds left) {
    return "rate limit: waiting " + std::to_string(whole_seconds(left)) + " s";
}

}  // namespace velloquin

#pragma once
// Running a prepared libcurl transfer so that a cancel is seen within about
// 100 ms, also while nothing moves: libcurl's own progress callback may then
// come only once a second.

#include <curl/curl.h>

#include <atomic>

namespace velloquin {

// What curl_easy_perform(easy) does, on a multi handle of its own that looks
// at `cancelled` (when given) every 100 ms. A cancel ends the transfer with
// CURLE_ABORTED_BY_CALLBACK, as a progress callback's would.
CURLcode perform_until_cancelled(CURL* easy, const std::atomic<bool>* cancelled);

}  // namespace velloquin

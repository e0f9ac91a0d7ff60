#pragma once
// HTTP dates (Retry-After), in the three forms a recipient must accept:
//   Sun, 06 Nov 1994 08:49:37 GMT    (the preferred form)
//   Sunday, 06-Nov-94 08:49:37 GMT   (obsolete RFC 850; two-digit year)
//   Sun Nov  6 08:49:37 1994         (obsolete asctime)
// Names are English whatever the process locale is; the weekday is not
// checked against the date.

#include <ctime>
#include <optional>
#include <string_view>

namespace velloquin {

// Seconds since the epoch, or nothing when `text` is not an HTTP date.
// `now` decides the century of a two-digit year: the RFC 850 form is read
// as at most 50 years in the future.
std::optional<std::time_t> parse_http_date(std::string_view text, std::time_t now);

}  // namespace velloquin

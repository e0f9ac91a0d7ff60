#pragma once
// The host part of a URL: the settings check that plain http stays on this
// machine, and the transport checks it again before a request.

#include <string>
#include <string_view>

namespace velloquin {

// The host of an absolute URL ("https://user@[::1]:8080/v1" gives "[::1]");
// empty when there is none.
std::string url_host(std::string_view url);

}  // namespace velloquin

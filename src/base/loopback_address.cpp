/*
 * Parses the text as an IPv4 or IPv6 literal and judges the resulting bytes, so no name is ever
 * looked up.
 */
#include "base/loopback_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace velloquin {

bool is_loopback_address(std::string_view address) {
    const bool bracketed = address.size() >= 2 && address.front() == '[' && address.back() == ']';
    if (bracketed) address = address.substr(1, address.size() - 2);  // IPv6 only
    if (address.find('\0') != std::string_view::npos) return false;
    const std::string text(address);
    in_addr v4{};
    if (!bracketed && ::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

}  // namespace velloquin

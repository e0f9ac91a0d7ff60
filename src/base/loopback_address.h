#pragma once
// Whether an address is this machine's own, reached without any network.

#include <string_view>

namespace velloquin {

// True for an IP address literal in 127.0.0.0/8, for ::1 and for an IPv4
// address in 127.0.0.0/8 written as IPv6 (::ffff:127.0.0.1). IPv6 may be
// given in brackets ("[::1]"). Host names, "127.example" among them, are not
// addresses and give false.
bool is_loopback_address(std::string_view address);

}  // namespace velloquin

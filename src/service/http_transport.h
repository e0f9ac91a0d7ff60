#pragma once
// One HTTP exchange (a POST, or a GET) over libcurl, with bounded time, no
// redirects and TLS verification on. Plain http:// goes only to this
// machine, checked on the address actually connected to, and never through a proxy; https:// honours
// the usual proxy variables (its CONNECT tunnel keeps TLS end to end).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin {

struct transfer_limits {
    std::chrono::milliseconds connect{3000};  // bound on connecting
    std::chrono::milliseconds stall{120000};  // no byte moved for this long (the service composing its answer)
    std::chrono::milliseconds total{600000};  // whole exchange of one attempt
    // While the request goes out and while the answer comes in, a stretch of
    // `slow_window` in which fewer than `slow_window_bytes` move is a stall
    // (under 1 byte/s over 60 s): a trickle of bytes cannot hold a request.
    std::chrono::milliseconds slow_window{60000};
    std::size_t slow_window_bytes = 60;
    // One request, every attempt and every wait before a retry included
    // (kept by service_exchange).
    std::chrono::milliseconds request{900000};
    // Test seam: given the address libcurl connected to, returns the address
    // the loopback check of a plain http:// request is to see instead.
    std::function<std::string(const std::string& connected)> seen_address{};
};

struct http_reply {
    long status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

enum class transport_failure { connect, timeout, dropped, cancelled, other };

// The request never got a complete HTTP answer. The message names the host,
// never a header value. `sent` tells whether the request went out at all (a
// name that did not resolve, a refused connection or a refused address: not).
struct transport_error : std::runtime_error {
    transport_error(transport_failure kind, const std::string& message, bool sent = false)
        : std::runtime_error(message), kind(kind), sent(sent) {}
    transport_failure kind;
    bool sent;
};

// Sees the body while it arrives: `so_far` holds the status, the headers and
// the body up to and including `bytes`. Returning false abandons the transfer.
using body_tap = std::function<bool(const http_reply& so_far, std::string_view bytes)>;

// `header_lines` are complete "Name: value" lines. Throws transport_error.
// When `cancelled` turns true the transfer is abandoned within about a second.
// `on_body_bytes`, when given, sees the body as it arrives; the reply still
// holds all of it.
http_reply http_post(const std::string& url, const std::vector<std::string>& header_lines, const std::string& body,
                     const transfer_limits& limits, const std::atomic<bool>* cancelled = nullptr,
                     const body_tap& on_body_bytes = {});

// The same as a GET without a body.
http_reply http_get(const std::string& url, const std::vector<std::string>& header_lines, const transfer_limits& limits,
                    const std::atomic<bool>* cancelled = nullptr);

}  // namespace velloquin

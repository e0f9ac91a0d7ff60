#pragma once
// One HTTP exchange (a POST, or a GET) over libcurl, with bounded time, no
// redirects and TLS verification on.

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace velloquin {

struct transfer_limits {
    std::chrono::milliseconds connect{3000};   // bound on connecting
    std::chrono::milliseconds stall{120000};   // no byte received for this long
    std::chrono::milliseconds total{600000};   // whole exchange of one attempt
};

struct http_reply {
    long status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

enum class transport_failure { connect, timeout, dropped, cancelled, other };

// The request never got a complete HTTP answer. The message names the host,
// never a header value.
struct transport_error : std::runtime_error {
    transport_error(transport_failure kind, const std::string& message)
        : std::runtime_error(message), kind(kind) {}
    transport_failure kind;
};

// `header_lines` are complete "Name: value" lines. Throws transport_error.
// When `cancelled` turns true the transfer is abandoned within about a second.
http_reply http_post(const std::string& url, const std::vector<std::string>& header_lines,
                     const std::string& body, const transfer_limits& limits,
                     const std::atomic<bool>* cancelled = nullptr);

// The same as a GET without a body.
http_reply http_get(const std::string& url, const std::vector<std::string>& header_lines,
                    const transfer_limits& limits, const std::atomic<bool>* cancelled = nullptr);

}  // namespace velloquin

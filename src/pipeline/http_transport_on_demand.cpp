// http_post for programs built without libcurl: the first request loads it
// from velloquin-http.so beside the program (see http_module.h).

#include "http_module.h"
#include "http_transport.h"

namespace velloquin {

http_reply http_post(const std::string& url, const std::vector<std::string>& header_lines, const std::string& body,
                     const transfer_limits& limits, const std::atomic<bool>* cancelled) {
    return load_http_module(http_module_beside_program())(url, header_lines, body, limits, cancelled);
}

}  // namespace velloquin

#pragma once
// libcurl loaded on demand. A program linked with libcurl loads it and its
// two dozen libraries (TLS, Kerberos, LDAP, SSH, ...) before main; the
// window program instead finds http_post in the module velloquin-http.so
// beside its executable and loads it with the first request, so that its
// window is on screen sooner.

#include <string>

#include "http_transport.h"

namespace velloquin {

inline constexpr const char* http_module_name = "velloquin-http.so";

using http_post_function = http_reply (*)(const std::string& url, const std::vector<std::string>& header_lines,
                                          const std::string& body, const transfer_limits& limits,
                                          const std::atomic<bool>* cancelled);

// The module's one exported symbol: a function that returns its http_post.
inline constexpr const char* http_module_entry = "velloquin_http_post_function";

// The module beside the running executable (its path, whether or not it is
// there).
std::string http_module_beside_program();

// Loads the module at the full path `path` (once per path and process; later
// calls return the same function) and returns its http_post. Throws
// pipeline_error naming the path and why it cannot be used; a path that is
// not a full one is refused rather than searched for.
http_post_function load_http_module(const std::string& path);

}  // namespace velloquin

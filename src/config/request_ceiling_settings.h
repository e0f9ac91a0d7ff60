#pragma once
// The ceiling on what one run may cost: key max_requests of section [openai].

#include <cstddef>
#include <string>

#include "config/config_error.h"
#include "config/ini_reader.h"

namespace velloquin {

inline constexpr std::size_t default_max_requests = 300;
inline constexpr std::size_t largest_max_requests = 1'000'000;

struct request_ceiling_settings {
    // Chunk and condensing requests one paper may need; more is refused
    // before any request is sent.
    std::size_t max_requests = default_max_requests;
};

// Reads max_requests from section [openai] of `ini` (absent or empty: the
// default). Throws config_error for anything but a whole number from 1 to
// largest_max_requests.
request_ceiling_settings read_request_ceiling_settings(const ini_document& ini, const std::string& config_path);

// Sets `value` and returns true when `text` is a whole number from 1 to
// largest_max_requests; leaves it alone otherwise. Shared with --max-requests.
bool parse_max_requests(const std::string& text, std::size_t& value);

}  // namespace velloquin

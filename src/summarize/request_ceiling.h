#pragma once
// The ceiling on the chunk and condensing requests one paper may start,
// checked before any request is sent.

#include <cstddef>
#include <string>

#include "config/service_settings.h"

namespace velloquin {

// Up to how many chunk and condensing requests a paper of `chunks` chunks
// needs: every chunk summary taken at its full length (the chunk request's
// max_tokens, counted as that many words), condensed whenever the collected
// summaries would pass `max_words`.
std::size_t chunk_requests_for(std::size_t chunks, const service_settings& settings, std::size_t max_words);

// Throws run_error when the paper at `paper_path`, cut into `chunks` chunks,
// needs more than `max_requests` such requests. The message gives the count
// and how to raise the ceiling: max_requests in the config file, or
// `option` ("--max-requests") when the front end has one.
void check_request_ceiling(const std::string& paper_path, std::size_t chunks, const service_settings& settings,
                           std::size_t max_words, std::size_t max_requests, const std::string& option);

}  // namespace velloquin

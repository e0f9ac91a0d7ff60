#pragma once
// velloquin-cli --dry-run: what a run of a paper would send, and an estimate
// of what it would cost, with nothing sent and no key needed.

#include <cstddef>
#include <ostream>
#include <string>

#include "config/service_settings.h"
#include "summarize/prompt_set.h"

namespace velloquin {

// Reads the paper and prints to `out`: its pages and words, the chunk and
// condensing requests, the count the request ceiling `max_requests` is
// checked against (and whether a run would be refused), the length line of
// every chunk request as a run prints it, and the estimated tokens per model
// with `prompts`. Throws run_error.
void print_dry_run(const std::string& paper_path, const service_settings& settings, std::ostream& out,
                   const prompt_set& prompts, std::size_t max_requests);

}  // namespace velloquin

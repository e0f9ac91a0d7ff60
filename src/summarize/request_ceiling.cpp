/*
 * Works out the most chunk and condensing requests a paper can need and refuses the run when that
 * exceeds the ceiling. The count comes from chunk_requests_needed, so it has to follow the same
 * condensing rule as the merge itself.
 */
#include "summarize/request_ceiling.h"

#include "base/run_error.h"
#include "base/text_helpers.h"
#include "summarize/rolling_merge.h"
#include "summarize/summarization_requests.h"

namespace velloquin {

std::size_t chunk_requests_for(std::size_t chunks, const service_settings& settings, std::size_t max_words) {
    // The request is built only to read its max_tokens, so an empty chunk text will do.
    const auto longest_summary = static_cast<std::size_t>(chunk_request(settings, "").max_tokens);
    return chunk_requests_needed(chunks, longest_summary, max_words);
}

void check_request_ceiling(const std::string& paper_path, std::size_t chunks, const service_settings& settings,
                           std::size_t max_words, std::size_t max_requests, const std::string& option) {
    const std::size_t needed = chunk_requests_for(chunks, settings, max_words);
    // A count equal to the ceiling passes. The message below suggests `needed` itself, which is
    // therefore just enough.
    if (needed <= max_requests) return;
    const std::string count = std::to_string(needed);
    const std::string config = settings.config_path.empty() ? std::string("config.ini") : settings.config_path;
    throw run_error(in_quotes(paper_path) + " would need up to " + count + " chunk and condensing requests (" +
                    std::to_string(chunks) + (chunks == 1 ? " chunk" : " chunks") + "), more than the ceiling of " +
                    std::to_string(max_requests) + "; to allow them, set max_requests = " + count +
                    " in section [openai] of " + config + (option.empty() ? "" : " or pass " + option + " " + count));
}

}  // namespace velloquin

#pragma once
// What a run of a paper would send, worked out without sending anything: the
// requests, the length line of each chunk request, and an estimate of the
// tokens per model.
//
// Every answer is taken at its full length, the most a request may cost: a
// summary (chunk or condensing) at the max_tokens of a chunk request (200),
// 4 characters a token and at most one word a token (800 characters, up to
// 200 words, as the request ceiling counts it);
// the essay at the max_tokens of the final request (1200). Tokens are
// characters / 4, an estimate: the service counts its own.

#include <cstddef>
#include <string>
#include <vector>

#include "config/service_settings.h"
#include "summarize/prompt_set.h"

namespace velloquin {

struct model_estimate {
    std::string model;
    long requests = 0;
    long prompt_tokens = 0;      // characters of the messages sent / 4, rounded up per request
    long completion_tokens = 0;  // max_tokens of every request: answers at full length
};

struct run_estimate {
    std::size_t chunk_requests = 0;
    std::size_t condensing_requests = 0;
    std::vector<std::size_t> chunk_lengths;  // the length line each chunk request prints, in order
    // chunk_model's requests (chunks and condensing), then final_model's (the
    // essay); one entry when both are the same model.
    std::vector<model_estimate> models;
    // A summary at its full length, as every one is taken here.
    int summary_tokens = 0;
    std::size_t summary_characters = 0;
    std::size_t summary_words = 0;
};

// Pure: the requests a run of `chunks` (as prepare_chunks gives them)
// would send with `settings` and `prompts`, when every summary comes back at
// full length.
run_estimate estimate_run(const std::vector<std::string>& chunks, const service_settings& settings,
                          std::size_t max_words = 1400, const prompt_set& prompts = built_in_prompts());

}  // namespace velloquin

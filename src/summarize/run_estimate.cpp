/*
 * Rehearses a run by driving the merge loop and request builders of a real run with a callback
 * that books each request and answers it with filler text. The filler has the full size an answer
 * may reach, so the condensing steps and the final prompt grow as such answers would make them.
 * Bookings are kept per model and folded together when both names are equal.
 */
#include "summarize/run_estimate.h"

#include "service/chat_request.h"
#include "summarize/rolling_merge.h"
#include "summarize/summarization_requests.h"
#include "text/text_preparation.h"

namespace velloquin {

namespace {

// `words` words of `characters` characters in all (spaces included).
std::string stand_in_summary(std::size_t words, std::size_t characters) {
    // One letter a word needs 2 * words - 1 characters; with less room the result is `words`
    // letters without spaces. Catching zero words here keeps words - 1 from wrapping.
    if (words == 0 || characters < 2 * words - 1) return std::string(words, 'w');
    const std::size_t letters = characters - (words - 1);
    std::string summary;
    for (std::size_t word = 0; word < words; ++word) {
        // For 200 words in 800 characters, 601 letters remain beside 199 spaces: the first word
        // gets 4 letters, the other 199 get 3.
        if (word > 0) summary += ' ';
        summary.append(letters / words + (word < letters % words ? 1 : 0), 'w');
    }
    return summary;
}

void add_request(model_estimate& model, const chat_request& request) {
    ++model.requests;
    model.prompt_tokens += static_cast<long>(estimated_prompt_tokens(request));
    model.completion_tokens += request.max_tokens;
}

}  // namespace

run_estimate estimate_run(const std::vector<std::string>& chunks, const service_settings& settings,
                          std::size_t max_words, const prompt_set& prompts) {
    run_estimate estimate;
    model_estimate chunk_model{settings.chunk_model};
    model_estimate final_model{settings.final_model};
    // Built only to read its max_tokens, so the estimate follows the limit the real requests
    // carry.
    estimate.summary_tokens = chunk_request(settings, "").max_tokens;
    const auto tokens = static_cast<std::size_t>(estimate.summary_tokens);
    estimate.summary_characters = tokens * static_cast<std::size_t>(characters_per_token);
    // A summary of at most `tokens` tokens has at most that many words: the
    // request ceiling counts the condensing requests the same way.
    estimate.summary_words = tokens;
    const std::string summary = stand_in_summary(estimate.summary_words, estimate.summary_characters);
    const std::string merged = iterative_summarization(
        chunks, {},
        [&](const std::string& text, const summary_step& step) {
            if (step.is_condensing()) {
                ++estimate.condensing_requests;
            } else {
                ++estimate.chunk_requests;
                estimate.chunk_lengths.push_back(count_code_points(text));
            }
            // Condensing requests use the chunk builder too, so they are booked on the chunk
            // model.
            add_request(chunk_model, chunk_request(settings, text, prompts));
            return summary;
        },
        max_words);
    add_request(final_model, final_request(settings, merged, prompts));

    if (final_model.model == chunk_model.model) {
        chunk_model.requests += final_model.requests;
        chunk_model.prompt_tokens += final_model.prompt_tokens;
        chunk_model.completion_tokens += final_model.completion_tokens;
        estimate.models = {chunk_model};
    } else {
        estimate.models = {chunk_model, final_model};
    }
    return estimate;
}

}  // namespace velloquin

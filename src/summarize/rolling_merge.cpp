/*
 * Merges chunk summaries in order into a running text, and counts in advance the requests this can
 * take. Both loops apply the same limit test, so a change to when the merge condenses must be made
 * in chunk_requests_needed too, or its bound no longer holds.
 */
#include "summarize/rolling_merge.h"

#include "text/text_preparation.h"

namespace velloquin {

namespace {

std::string join_with_spaces(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        // Compares addresses, not texts, so a later part equal to the first still gets its space.
        if (&part != &parts.front()) joined += ' ';
        joined += part;
    }
    return joined;
}

}  // namespace

std::size_t chunk_requests_needed(std::size_t chunks, std::size_t summary_words, std::size_t max_words) {
    std::size_t condensing = 0;
    std::size_t words = 0;
    for (std::size_t index = 0; index < chunks; ++index) {
        // Five summaries of 500 words with a limit of 1400 condense before the third and the
        // fifth, giving 5 + 2 = 7 requests.
        if (words > 0 && words + summary_words > max_words) {
            ++condensing;
            words = 0;
        }
        words += summary_words;
    }
    return chunks + condensing;
}

std::string summary_step::name() const {
    if (is_condensing()) return "condensing";
    return "chunk " + std::to_string(index + 1) + " of " + std::to_string(count);
}

std::string iterative_summarization(const std::vector<std::string>& chunks,
                                    const std::function<void(double)>& update_progress,
                                    const chunk_summarizer& summarize, std::size_t max_words) {
    std::vector<std::string> summary_parts;
    std::string current_concatenated_summaries;
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        std::string chunk_summary = summarize(chunks[index], summary_step::chunk(index, chunks.size()));

        const std::size_t words_so_far = count_words(current_concatenated_summaries);
        const std::size_t words_chunk_summary = count_words(chunk_summary);
        if (words_so_far == 0 && words_chunk_summary > max_words) {
            // Nothing collected yet to condense: no request for an empty text.
            current_concatenated_summaries = std::move(chunk_summary);
        } else if (words_so_far + words_chunk_summary > max_words) {
            // The condensed text is set aside for the final join: it is neither condensed again
            // nor counted towards the limit.
            summary_parts.push_back(summarize(current_concatenated_summaries, summary_step::condensing()));
            current_concatenated_summaries = std::move(chunk_summary);
        } else {
            current_concatenated_summaries += ' ';
            current_concatenated_summaries += chunk_summary;
        }

        if (update_progress)
            update_progress(static_cast<double>(index + 1) * 100.0 / static_cast<double>(chunks.size()));
    }
    // The rest is added uncondensed; without chunks the result is empty.
    if (!current_concatenated_summaries.empty()) summary_parts.push_back(std::move(current_concatenated_summaries));
    return join_with_spaces(summary_parts);
}

}  // namespace velloquin

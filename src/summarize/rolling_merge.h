#pragma once
// Summarizes chunks one by one into a running concatenation, condensing it
// whenever the next summary would push it past `max_words`.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velloquin {

// Which request a summarizing step is: chunk `index` of `count`, or the
// condensing of collected summaries.
struct summary_step {
    enum class kind { chunk, condensing };
    kind what = kind::chunk;
    std::size_t index = 0;
    std::size_t count = 0;

    static summary_step chunk(std::size_t index, std::size_t count) { return {kind::chunk, index, count}; }
    static summary_step condensing() { return {kind::condensing, 0, 0}; }
    bool is_condensing() const { return what == kind::condensing; }
    // How the step is named in errors and notices: "chunk 2 of 5", "condensing".
    std::string name() const;
};

// Summarizes `text` as `step`.
using chunk_summarizer = std::function<std::string(const std::string& text, const summary_step& step)>;

// `chunks` are sent as they are (prepare_chunks has cleaned them). Progress
// is reported after each chunk as percent of `chunks` done. A
// summary that alone passes `max_words` while nothing is collected yet becomes
// the running text as it is: no condensing request is sent for an empty text.
std::string iterative_summarization(const std::vector<std::string>& chunks,
                                    const std::function<void(double)>& update_progress,
                                    const chunk_summarizer& summarize, std::size_t max_words = 1400);

// The chunk and condensing requests iterative_summarization sends for
// `chunks` chunks when every summary is `summary_words` words long: an upper
// bound on what a paper costs when `summary_words` is the longest a summary
// can be.
std::size_t chunk_requests_needed(std::size_t chunks, std::size_t summary_words, std::size_t max_words = 1400);

}  // namespace velloquin

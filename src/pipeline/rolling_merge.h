#pragma once
// Summarizes chunks one by one into a running concatenation, condensing it
// whenever the next summary would push it past `max_words`.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velloquin {

// Summarizes `text`; `operation` is "chunk i of n" or "condensing".
using chunk_summarizer = std::function<std::string(const std::string& text, const std::string& operation)>;

// How a condensing request is named in errors and notices.
inline constexpr const char* condensing_operation = "condensing";

// "chunk 2 of 5": how a chunk request is named in errors and notices.
std::string chunk_operation(std::size_t index, std::size_t count);

std::string iterative_summarization(const std::vector<std::string>& chunks,
                                    const std::function<void(double)>& update_progress,
                                    std::size_t total_chunks, const chunk_summarizer& summarize,
                                    std::size_t max_words = 1400);

}  // namespace velloquin

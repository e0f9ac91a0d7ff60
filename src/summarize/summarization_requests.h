#pragma once
// The two conversations with the service: summarizing a chunk (also used to
// condense collected summaries) and writing the final essay. Their texts come
// from a prompt set; without one they are the built-in ones.

#include <atomic>
#include <string>
#include <string_view>

#include "service/chat_client.h"
#include "summarize/prompt_set.h"
#include "summarize/run_observer.h"
#include "summarize/run_requests.h"

namespace velloquin {

chat_request chunk_request(const service_settings& settings, std::string_view text,
                           const prompt_set& prompts = built_in_prompts());
chat_request final_request(const service_settings& settings, std::string_view text,
                           const prompt_set& prompts = built_in_prompts());

// Emits the character-count line through observer.trace, then sends the chunk
// prompt (or takes its stored answer). `operation` names the request in
// errors ("chunk 2 of 5", "condensing").
std::string summarize_chunk(run_requests& requests, const std::string& chunk_text, const run_observer& observer,
                            const std::string& operation, const std::atomic<bool>* cancelled = nullptr,
                            const prompt_set& prompts = built_in_prompts());

// With `stream`, the answer is asked for as a stream and its pieces go to
// observer.essay_piece (observer.essay_restart when it is sent again).
std::string summarize_final(run_requests& requests, const std::string& concatenated_summaries,
                            const run_observer& observer, const std::atomic<bool>* cancelled = nullptr,
                            const prompt_set& prompts = built_in_prompts(), bool stream = false);

// The same straight through a client, with no store.
std::string summarize_chunk(chat_client& client, const std::string& chunk_text, const run_observer& observer,
                            const std::string& operation, const std::atomic<bool>* cancelled = nullptr,
                            const prompt_set& prompts = built_in_prompts());

// With `stream`, the answer is asked for as a stream and its pieces go to
// observer.essay_piece (observer.essay_restart when it is sent again).
std::string summarize_final(chat_client& client, const std::string& concatenated_summaries,
                            const run_observer& observer, const std::atomic<bool>* cancelled = nullptr,
                            const prompt_set& prompts = built_in_prompts(), bool stream = false);

}  // namespace velloquin

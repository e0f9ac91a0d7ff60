#pragma once
// The two conversations with the service: summarizing a chunk (also used to
// condense collected summaries) and writing the final essay.

#include <atomic>
#include <string>
#include <string_view>

#include "chat_client.h"
#include "run_observer.h"
#include "run_requests.h"

namespace velloquin {

extern const std::string_view system_prompt;
extern const std::string_view chunk_prompt_lead;
extern const std::string_view final_prompt_lead;

// lead + "\n\n" + text + "\n\nSummary:"
std::string build_user_message(std::string_view lead, std::string_view text);

chat_request chunk_request(const service_settings& settings, std::string_view text);
chat_request final_request(const service_settings& settings, std::string_view text);

// Emits the character-count line through observer.trace, then sends the chunk
// prompt (or takes its stored answer). `operation` names the request in
// errors ("chunk 2 of 5", "condensing").
std::string summarize_chunk(run_requests& requests, const std::string& chunk_text, const run_observer& observer,
                            const std::string& operation, const std::atomic<bool>* cancelled = nullptr);

std::string summarize_final(run_requests& requests, const std::string& concatenated_summaries,
                            const run_observer& observer, const std::atomic<bool>* cancelled = nullptr);

// The same straight through a client, with no store.
std::string summarize_chunk(chat_client& client, const std::string& chunk_text, const run_observer& observer,
                            const std::string& operation, const std::atomic<bool>* cancelled = nullptr);

std::string summarize_final(chat_client& client, const std::string& concatenated_summaries,
                            const run_observer& observer, const std::atomic<bool>* cancelled = nullptr);

}  // namespace velloquin

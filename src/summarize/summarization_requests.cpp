/*
 * Builds the chat requests of a run and sends them through run_requests. Chunk and final requests
 * share one builder and differ in model, template and token limit. The builders are pure and
 * separate from sending, so the estimate and the prefetching can make the same requests without
 * the trace line. The chat_client overloads wrap the client in a short-lived run_requests and
 * forward.
 */
#include "summarize/summarization_requests.h"

#include <string>

#include "text/text_preparation.h"

namespace velloquin {

namespace {

// Also sets the summary size the run estimate assumes, since that reads max_tokens from a built
// chunk request.
constexpr int chunk_max_tokens = 200;
constexpr int final_max_tokens = 1200;
constexpr double temperature = 0.7;

chat_request make_request(const std::string& model, const std::string& system, const message_template& message,
                          std::string_view text, int max_tokens) {
    chat_request request;
    request.model = model;
    request.system_content = system;
    request.user_content = message.filled(text);
    request.max_tokens = max_tokens;
    request.n = 1;
    request.temperature = temperature;
    return request;
}

}  // namespace

chat_request chunk_request(const service_settings& settings, std::string_view text, const prompt_set& prompts) {
    return make_request(settings.chunk_model, prompts.system, prompts.chunk, text, chunk_max_tokens);
}

chat_request final_request(const service_settings& settings, std::string_view text, const prompt_set& prompts) {
    return make_request(settings.final_model, prompts.system, prompts.final, text, final_max_tokens);
}

std::string summarize_chunk(run_requests& requests, const std::string& chunk_text, const run_observer& observer,
                            const std::string& operation, const std::atomic<bool>* cancelled,
                            const prompt_set& prompts) {
    const chat_request request = chunk_request(requests.settings(), chunk_text, prompts);
    // Counts the code points of the text alone, without the template around it, and comes before
    // the store is asked, so a reused answer leaves the same line as a sent one.
    notify(observer.trace, std::to_string(count_code_points(chunk_text)));
    return requests.summary(request, operation, observer, cancelled);
}

std::string summarize_final(run_requests& requests, const std::string& concatenated_summaries,
                            const run_observer& observer, const std::atomic<bool>* cancelled, const prompt_set& prompts,
                            bool stream) {
    chat_request request = final_request(requests.settings(), concatenated_summaries, prompts);
    request.stream = stream;
    // A local is enough, as the pointer is only passed down for the length of this call. Without
    // streaming a null pointer goes down instead, and the essay arrives only as the return value.
    const answer_pieces pieces{observer.essay_piece, observer.essay_restart};
    return requests.essay(request, "final essay", observer, cancelled, stream ? &pieces : nullptr);
}

std::string summarize_chunk(chat_client& client, const std::string& chunk_text, const run_observer& observer,
                            const std::string& operation, const std::atomic<bool>* cancelled,
                            const prompt_set& prompts) {
    // No record is given, so nothing is looked up or stored, and the counters vanish with this
    // object.
    run_requests requests(client);
    return summarize_chunk(requests, chunk_text, observer, operation, cancelled, prompts);
}

std::string summarize_final(chat_client& client, const std::string& concatenated_summaries,
                            const run_observer& observer, const std::atomic<bool>* cancelled, const prompt_set& prompts,
                            bool stream) {
    run_requests requests(client);
    return summarize_final(requests, concatenated_summaries, observer, cancelled, prompts, stream);
}

}  // namespace velloquin

#include "summarization_requests.h"

#include <string>

#include "text_preparation.h"

namespace velloquin {

const std::string_view system_prompt = "You are a helpful assistant that summarizes text.";

const std::string_view chunk_prompt_lead =
    "Please summarize the following text from a research paper in the form of an essay.  If applicable, "
    "please be sure to discuss any methods in detail if it is a research paper reporting an experiment:";

const std::string_view final_prompt_lead =
    "Take the following concatenation of summaries and regenerate it such that the final form is a well "
    "written, cohesive academic essay on the research paper with organized paragraphs. Make your summary "
    "approximately 500 words, discussing any methods, results, conclusions by the researchers, etc.:";

namespace {

constexpr int chunk_max_tokens = 200;
constexpr int final_max_tokens = 1200;
constexpr double temperature = 0.7;

chat_request make_request(const std::string& model, std::string_view lead, std::string_view text, int max_tokens) {
    chat_request request;
    request.model = model;
    request.system_content = std::string(system_prompt);
    request.user_content = build_user_message(lead, text);
    request.max_tokens = max_tokens;
    request.n = 1;
    request.temperature = temperature;
    return request;
}

}  // namespace

std::string build_user_message(std::string_view lead, std::string_view text) {
    std::string message;
    message.reserve(lead.size() + text.size() + 13);
    message.append(lead).append("\n\n").append(text).append("\n\nSummary:");
    return message;
}

chat_request chunk_request(const service_settings& settings, std::string_view text) {
    return make_request(settings.chunk_model, chunk_prompt_lead, text, chunk_max_tokens);
}

chat_request final_request(const service_settings& settings, std::string_view text) {
    return make_request(settings.final_model, final_prompt_lead, text, final_max_tokens);
}

std::string summarize_chunk(run_requests& requests, const std::string& chunk_text, const run_observer& observer,
                            const std::string& operation, const std::atomic<bool>* cancelled) {
    const chat_request request = chunk_request(requests.settings(), chunk_text);
    notify(observer.trace, std::to_string(count_code_points(chunk_text)));
    return requests.summary(request, operation, observer, cancelled);
}

std::string summarize_final(run_requests& requests, const std::string& concatenated_summaries,
                            const run_observer& observer, const std::atomic<bool>* cancelled) {
    return requests.essay(final_request(requests.settings(), concatenated_summaries), "final essay", observer,
                          cancelled);
}

std::string summarize_chunk(chat_client& client, const std::string& chunk_text, const run_observer& observer,
                            const std::string& operation, const std::atomic<bool>* cancelled) {
    run_requests requests(client);
    return summarize_chunk(requests, chunk_text, observer, operation, cancelled);
}

std::string summarize_final(chat_client& client, const std::string& concatenated_summaries,
                            const run_observer& observer, const std::atomic<bool>* cancelled) {
    run_requests requests(client);
    return summarize_final(requests, concatenated_summaries, observer, cancelled);
}

}  // namespace velloquin

#include "cli/cli_dry_run.h"

#include "pdf/pdf_text.h"
#include "summarize/request_ceiling.h"
#include "summarize/run_estimate.h"
#include "summarize/summarization_run.h"
#include "text/text_preparation.h"

namespace velloquin {

namespace {

std::string counted(long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The count the request ceiling is checked against (every summary taken at
// its full length), and whether a run would be refused for it.
std::string ceiling_line(std::size_t chunks, const service_settings& settings, std::size_t max_words,
                         std::size_t max_requests) {
    const std::size_t count = chunk_requests_for(chunks, settings, max_words);
    const std::string needed = std::to_string(count);
    const std::string ceiling = "max_requests = " + std::to_string(max_requests);
    if (count <= max_requests) {
        return "request ceiling: up to " + needed + " chunk and condensing requests, within " + ceiling;
    }
    return "request ceiling: up to " + needed + " chunk and condensing requests, more than " + ceiling +
           ": a run would be refused (set max_requests = " + needed + " or pass --max-requests " + needed + ")";
}

}  // namespace

void print_dry_run(const std::string& paper_path, const service_settings& settings, std::ostream& out,
                   const prompt_set& prompts, std::size_t max_requests) {
    const pdf_text_result pdf = read_pdf_text(paper_path);
    const std::size_t max_words = run_options{}.max_words;
    const std::vector<std::string> chunks = prepare_chunks(pdf.text, max_words);
    const run_estimate estimate = estimate_run(chunks, settings, max_words, prompts);

    out << "pages: " << pdf.page_count << '\n'
        << "words: " << count_words(pdf.text) << '\n'
        << "chunk requests: " << estimate.chunk_requests << '\n'
        << "condensing requests: " << estimate.condensing_requests
        << " (estimated with every summary at its full length: " << estimate.summary_tokens << " tokens, "
        << estimate.summary_characters << " characters, about " << estimate.summary_words << " words)\n"
        << "final requests: 1\n"
        << ceiling_line(chunks.size(), settings, max_words, max_requests) << '\n'
        << "length lines of the chunk requests, as a run prints them:\n";
    for (const std::size_t length : estimate.chunk_lengths) out << length << '\n';
    out << "estimated tokens (an estimate: characters / 4; every answer at its full length):\n";
    for (const model_estimate& model : estimate.models) {
        out << model.model << ": " << counted(model.requests, "request", "requests") << ", "
            << counted(model.prompt_tokens, "prompt token", "prompt tokens") << ", "
            << counted(model.completion_tokens, "completion token", "completion tokens") << '\n';
    }
    out << std::flush;
}

}  // namespace velloquin

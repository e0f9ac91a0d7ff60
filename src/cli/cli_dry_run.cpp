#include "cli_dry_run.h"

#include "pdf_text.h"
#include "run_estimate.h"
#include "summarization_run.h"
#include "text_preparation.h"

namespace velloquin {

namespace {

std::string counted(long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void print_dry_run(const std::string& paper_path, const service_settings& settings, std::ostream& out,
                   const prompt_set& prompts) {
    const pdf_text_result pdf = read_pdf_text(paper_path);
    const std::size_t max_words = run_options{}.max_words;
    const run_estimate estimate = estimate_run(split_text_into_chunks(pdf.text, max_words), settings, max_words, prompts);

    out << "pages: " << pdf.page_count << '\n'
        << "words: " << count_words(pdf.text) << '\n'
        << "chunk requests: " << estimate.chunk_requests << '\n'
        << "condensing requests: " << estimate.condensing_requests
        << " (estimated with every summary at its full length: " << estimate.summary_tokens << " tokens, "
        << estimate.summary_characters << " characters, about " << estimate.summary_words << " words)\n"
        << "final requests: 1\n"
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

/*
 * Estimates what a run would send by doing its local half: the PDF is read, its text split into
 * chunks, and the chunks and prompts turned into request and token counts. Both printing functions
 * get their figures from estimate_paper and compare them with the ceiling through ceiling_count,
 * so the single report and the list cannot disagree. The list turns one paper's failure into a
 * line and goes on, while the single report lets it pass to the caller.
 */
#include "cli/cli_dry_run.h"

#include <exception>

#include "base/run_error.h"
#include "base/terminal_text.h"
#include "base/text_helpers.h"
#include "summarize/request_ceiling.h"
#include "summarize/run_estimate.h"
#include "summarize/summarization_run.h"
#include "text/text_preparation.h"

namespace velloquin {

namespace {

// Only exactly 1 takes the singular: "1 page", but "0 pages" and "2 pages".
std::string counted(long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What one paper would cost.
struct paper_estimate {
    pdf_text_result pdf;
    std::vector<std::string> chunks;
    run_estimate estimate;
};

paper_estimate estimate_paper(const std::string& paper_path, const dry_run_inputs& inputs) {
    pdf_reader_settings reader = inputs.reader;
    // The OCR settings are put into a copy of the reader, so whatever the caller left in its ocr
    // field has no effect.
    reader.ocr = inputs.configured.ocr;
    paper_estimate paper{read_pdf_text(paper_path, reader), {}, {}};
    // The word limit of a default run_options is used for both the split and the estimate; the two
    // calls must get the same number, or the estimate would describe other chunks.
    const std::size_t max_words = run_options{}.max_words;
    paper.chunks = prepare_chunks(paper.pdf.text, max_words);
    paper.estimate = estimate_run(paper.chunks, inputs.configured.service, max_words, inputs.prompts);
    return paper;
}

// The chunk and condensing requests the request ceiling is checked against.
std::size_t ceiling_count(const run_estimate& estimate) {
    // The final request is left out here; total_requests adds it for display.
    return static_cast<std::size_t>(estimate.chunk_requests + estimate.condensing_requests);
}

// Whether a run would be refused for its chunk and condensing requests.
std::string ceiling_line(const run_estimate& estimate, std::size_t max_requests) {
    const std::string needed = std::to_string(ceiling_count(estimate));
    const std::string ceiling = "max_requests = " + std::to_string(max_requests);
    // Reaching the ceiling is still within it: with max_requests = 300, 300 requests pass and 301
    // are refused, and the line then names 301 as the value to set.
    if (ceiling_count(estimate) <= max_requests) {
        return "request ceiling: up to " + needed + " chunk and condensing requests, within " + ceiling;
    }
    return "request ceiling: up to " + needed + " chunk and condensing requests, more than " + ceiling +
           ": a run would be refused (set max_requests = " + needed + " or pass --max-requests " + needed + ")";
}

// Sums over the models: `prompt` true adds up the prompt tokens, false the completion tokens.
long total_tokens(const run_estimate& estimate, bool prompt) {
    long total = 0;
    for (const model_estimate& model : estimate.models) total += prompt ? model.prompt_tokens : model.completion_tokens;
    return total;
}

// The one is the final request. With 12 chunk and 2 condensing requests this gives 15, while the
// ceiling is compared with 14.
long total_requests(const run_estimate& estimate) { return ceiling_count(estimate) + 1; }

// A reader without a cancel flag counts as never cancelled.
bool cancelled(const dry_run_inputs& inputs) {
    return inputs.reader.cancelled != nullptr && inputs.reader.cancelled->load();
}

}  // namespace

void print_dry_run(const std::string& paper_path, const dry_run_inputs& inputs, std::ostream& out) {
    // The paper is read before anything is printed, so a paper that cannot be read leaves no
    // partial report.
    const paper_estimate paper = estimate_paper(paper_path, inputs);
    const run_estimate& estimate = paper.estimate;
    out << "paper: " << escaped_for_line(paper_path) << '\n'
        << "pages: " << paper.pdf.page_count << '\n'
        << "words: " << count_words(paper.pdf.text) << '\n'
        << "chunk requests: " << estimate.chunk_requests << '\n'
        << "condensing requests: " << estimate.condensing_requests
        << " (every summary taken at its longest: " << estimate.summary_tokens << " tokens, "
        << estimate.summary_characters << " characters, up to " << estimate.summary_words << " words)\n"
        << "final requests: 1\n"
        << ceiling_line(estimate, inputs.configured.ceiling.max_requests) << '\n'
        << "length lines of the chunk requests, as a run prints them:\n";
    for (const std::size_t length : estimate.chunk_lengths) out << length << '\n';
    out << "estimated tokens (an estimate: characters / 4; every answer at its full length):\n";
    for (const model_estimate& model : estimate.models) {
        out << escaped_for_line(model.model) << ": " << counted(model.requests, "request", "requests") << ", "
            << counted(model.prompt_tokens, "prompt token", "prompt tokens") << ", "
            << counted(model.completion_tokens, "completion token", "completion tokens") << '\n';
    }
    out << std::flush;
}

bool print_dry_runs(const std::vector<listed_paper>& papers, bool skip_existing, const dry_run_inputs& inputs,
                    std::ostream& out) {
    // These sums grow only after a paper's line is written, so skipped and failed papers stay out
    // of the total.
    long read = 0;
    long requests = 0;
    long prompt = 0;
    long completion = 0;
    bool all_read = true;
    for (const listed_paper& listed : papers) {
        if (cancelled(inputs)) throw run_cancelled();  // no reader started for the papers left
        const std::string& path = listed.path;
        // Checked before the PDF is opened, so a skipped paper costs no reading; it does not count
        // as a failure either.
        if (skip_existing && essay_exists(listed)) {
            out << escaped_for_line(path) << ": skipped, " << escaped_for_line(in_quotes(listed.essay_path))
                << " exists\n";
            continue;
        }
        try {
            const paper_estimate paper = estimate_paper(path, inputs);
            const run_estimate& estimate = paper.estimate;
            // Being over the ceiling is only noted on the line: the paper still counts as read and
            // its requests still go into the total.
            const bool refused = ceiling_count(estimate) > inputs.configured.ceiling.max_requests;
            out << escaped_for_line(path) << ": " << counted(paper.pdf.page_count, "page", "pages") << ", "
                << counted(static_cast<long>(count_words(paper.pdf.text)), "word", "words") << ", "
                << counted(total_requests(estimate), "request", "requests") << " (" << estimate.chunk_requests
                << " chunk, " << estimate.condensing_requests << " condensing, 1 final), "
                << total_tokens(estimate, true) << " prompt and " << total_tokens(estimate, false)
                << " completion tokens" << (refused ? "; a run would be refused: over max_requests" : "") << '\n';
            ++read;
            requests += total_requests(estimate);
            prompt += total_tokens(estimate, true);
            completion += total_tokens(estimate, false);
        } catch (const std::exception& e) {
            // A cancel stops them all: run_cancelled, or a reader killed by
            // the same Ctrl+C before it was seen.
            if (cancelled(inputs)) throw;
            out << escaped_for_line(path) << ": error: " << escaped_for_line(e.what()) << '\n';
            all_read = false;
        }
    }
    // For one paper skipped, one unreadable and one of 15 requests this says 1 paper and 15
    // requests, and the function returns false because of the unreadable one.
    out << "total: " << counted(read, "paper", "papers") << ", " << counted(requests, "request", "requests") << ", "
        << prompt << " prompt and " << completion << " completion tokens (estimated)\n"
        << std::flush;
    return all_read;
}

}  // namespace velloquin

/*
 * Turns one PDF into an essay in a fixed sequence: extract the text, split it into chunks, merge
 * the chunk summaries, pause, ask for the final essay, hand it to the observer and write it out.
 * Each stage passes its result on as a plain value, and an exception ends the run at the stage
 * that threw it. A small adapter between the merge and the client decides whether a request is
 * sent on the spot or answered from work already under way.
 */
#include "summarization_run.h"

#include <filesystem>
#include <memory>
#include <thread>

#include "chunk_prefetcher.h"
#include "output_file.h"
#include "pdf_text.h"
#include "pipeline_error.h"
#include "rolling_merge.h"
#include "summarization_requests.h"
#include "text_preparation.h"

namespace velloquin {

const char* const status_extracting = "Status: Extracting text from PDF...";
const char* const status_preparing = "Status: Preparing text...";
const char* const status_summarizing = "Status: Summarizing...";
const char* const status_finalizing = "Status: Finalizing.  This may take just a moment...";
const char* const status_done = "Status: Done!";

namespace {

// More than a fifth of the pages without text: the essay will miss parts.
void warn_about_pages_without_text(const pdf_text_result& pdf, const std::string& input_path,
                                   const run_observer& observer) {
    // Multiplying keeps the test in whole numbers: 2 of 10 pages gives 10 <= 10 and stays quiet, 3
    // of 10 gives 15 and warns. A PDF with no pages gives 0 <= 0, so it is quiet too.
    if (pdf.pages_without_text * 5 <= pdf.page_count) return;
    notify(observer.notice, "warning: " + std::to_string(pdf.pages_without_text) + " of " +
                                std::to_string(pdf.page_count) + " pages of \"" + input_path +
                                "\" have no extractable text; the summary will miss them");
}

// Writing the essay over the paper itself would destroy the paper.
void refuse_output_over_input(const std::string& input_path, const std::string& output_path) {
    std::error_code error;
    // Compares the files rather than the spelling of the paths, so a symbolic link or a relative
    // path to the PDF is caught. The error_code form returns false instead of throwing when the
    // output does not exist yet.
    if (!output_path.empty() && std::filesystem::equivalent(input_path, output_path, error)) {
        throw pipeline_error("the output file \"" + output_path + "\" is the PDF being summarized; choose another output file");
    }
}

// With concurrent_requests above 1, chunk requests are sent ahead of the merge
// and their answers taken in chunk order, so that the merge, the condensing
// requests, the character-count lines and the progress are exactly those of
// one request at a time.
class chunk_summaries {
public:
    chunk_summaries(chat_client& client, const std::vector<std::string>& chunks, const run_observer& observer)
        : client_(client), observer_(observer) {
        const auto width = static_cast<std::size_t>(client.settings().concurrent_requests);
        // Leaves prefetch_ null, which operator() takes to mean that each request is sent when the
        // merge asks for it.
        if (width <= 1 || chunks.size() <= 1) return;
        // The task keeps references to the client, chunks and observer, so all three must outlive
        // this object.
        prefetch_ = std::make_unique<chunk_prefetcher>(
            chunks.size(), width, [&client, &chunks, &observer](std::size_t index, const std::atomic<bool>& cancelled) {
                return client.complete(chunk_request(client.settings(), clean_text(chunks[index])),
                                       chunk_operation(index, chunks.size()), observer, &cancelled);
            });
    }

    std::string operator()(const std::string& text, const std::string& operation) {
        if (!prefetch_ || operation == condensing_operation) return summarize_chunk(client_, text, observer_, operation);
        notify(observer_.trace, std::to_string(count_code_points(text)));
        // The answer is matched by position alone and `text` is not sent, so the merge must ask
        // for each chunk once, in order, from the first.
        return prefetch_->take(next_chunk_++);
    }

private:
    chat_client& client_;
    const run_observer& observer_;
    std::unique_ptr<chunk_prefetcher> prefetch_;  // cancels what is in flight when the run ends
    std::size_t next_chunk_ = 0;
};

}  // namespace

std::string run_summarization(const std::string& input_path, const std::string& output_path,
                              chat_client& client, const run_observer& observer, const run_options& options) {
    notify(observer.status, status_extracting);
    if (input_path.empty()) throw pipeline_error("no file selected");
    // Checked before the PDF is read and before any request is paid for.
    refuse_output_over_input(input_path, output_path);
    const pdf_text_result pdf = read_pdf_text(input_path);
    warn_about_pages_without_text(pdf, input_path, observer);

    notify(observer.status, status_preparing);
    const std::vector<std::string> chunks = split_text_into_chunks(pdf.text, options.max_words);

    notify(observer.status, status_summarizing);
    std::string concatenated_summaries;
    {
        // The block destroys the prefetcher as soon as the merge returns or throws, ahead of the
        // pause and the final request.
        chunk_summaries summaries(client, chunks, observer);
        concatenated_summaries = iterative_summarization(
            chunks, observer.progress, chunks.size(),
            [&summaries](const std::string& text, const std::string& operation) { return summaries(text, operation); },
            options.max_words);
    }

    std::this_thread::sleep_for(options.final_pause);

    notify(observer.status, status_finalizing);
    const std::string final_summary = summarize_final(client, concatenated_summaries, observer);

    notify(observer.status, status_done);
    notify(observer.essay, final_summary);
    if (!output_path.empty()) write_file_atomically(output_path, final_summary);
    return final_summary;
}

}  // namespace velloquin

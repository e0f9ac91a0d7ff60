#include "summarization_run.h"

#include <filesystem>
#include <thread>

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
    if (pdf.pages_without_text * 5 <= pdf.page_count) return;
    notify(observer.notice, "warning: " + std::to_string(pdf.pages_without_text) + " of " +
                                std::to_string(pdf.page_count) + " pages of \"" + input_path +
                                "\" have no extractable text; the summary will miss them");
}

// Writing the essay over the paper itself would destroy the paper.
void refuse_output_over_input(const std::string& input_path, const std::string& output_path) {
    std::error_code error;
    if (!output_path.empty() && std::filesystem::equivalent(input_path, output_path, error)) {
        throw pipeline_error("the output file \"" + output_path + "\" is the PDF being summarized; choose another output file");
    }
}

}  // namespace

std::string run_summarization(const std::string& input_path, const std::string& output_path,
                              chat_client& client, const run_observer& observer, const run_options& options) {
    notify(observer.status, status_extracting);
    if (input_path.empty()) throw pipeline_error("no file selected");
    refuse_output_over_input(input_path, output_path);
    const pdf_text_result pdf = read_pdf_text(input_path);
    warn_about_pages_without_text(pdf, input_path, observer);

    notify(observer.status, status_preparing);
    const std::vector<std::string> chunks = split_text_into_chunks(pdf.text, options.max_words);

    notify(observer.status, status_summarizing);
    const std::string concatenated_summaries = iterative_summarization(
        chunks, observer.progress, chunks.size(),
        [&](const std::string& text, const std::string& operation) {
            return summarize_chunk(client, text, observer, operation);
        },
        options.max_words);

    std::this_thread::sleep_for(options.final_pause);

    notify(observer.status, status_finalizing);
    const std::string final_summary = summarize_final(client, concatenated_summaries, observer);

    notify(observer.status, status_done);
    notify(observer.essay, final_summary);
    if (!output_path.empty()) write_file_atomically(output_path, final_summary);
    return final_summary;
}

}  // namespace velloquin

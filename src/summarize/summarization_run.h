#pragma once
// The whole run: PDF path in, essay out, reported through an observer and
// handed to the sink the front end chose.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "config/ocr_settings.h"
#include "config/request_ceiling_settings.h"
#include "service/chat_client.h"
#include "summarize/answer_store.h"
#include "summarize/essay_sink.h"
#include "summarize/prompt_set.h"
#include "summarize/run_observer.h"

namespace velloquin {

extern const char* const status_extracting;   // "Status: Extracting text from PDF..."
extern const char* const status_preparing;    // "Status: Preparing text..."
extern const char* const status_summarizing;  // "Status: Summarizing..."
extern const char* const status_finalizing;   // "Status: Finalizing.  This may take just a moment..."
extern const char* const status_done;         // "Status: Done!"

// "Status: Reading page 3 of 12 (OCR)...": the status while OCR reads the
// pages without a text layer, `page` the one being read.
std::string ocr_status(int page, int pages);

struct run_options {
    // The pause before the final request; none when every summary came from
    // the store.
    std::chrono::milliseconds final_pause{500};
    std::size_t max_words = 1400;
    // When given and it turns true, the run stops soon: the request in
    // flight is abandoned, a PDF reader is killed, nothing is delivered, and
    // run_cancelled is thrown.
    const std::atomic<bool>* cancelled = nullptr;
    // The PDF reader and its leading arguments (see pdf_reader_settings);
    // empty: velloquin-pdf-text beside the program.
    std::vector<std::string> pdf_reader_command;
    // A paper needing more chunk and condensing requests than this is
    // refused before any request; the refusal names `max_requests_option`
    // ("--max-requests") beside the config key when the front end has one.
    std::size_t max_requests = default_max_requests;
    std::string max_requests_option;
    // The texts of every request; its notice, if any, is said before the run.
    prompt_set prompts = built_in_prompts();
    // When given, the paper's text, every answer and the essay are recorded
    // there, and (with reuse_summaries) a text read from the same bytes the
    // same way, or a chunk summary or condensing step, that it already holds
    // is taken from it instead of being read or sent again. The run reports
    // "reused N of M summaries" through observer.notice when it took any.
    answer_store* store = nullptr;
    bool reuse_summaries = true;
    // Pages without a text layer are read by OCR (config keys ocr, ocr_languages).
    ocr_settings ocr;
    // The final request asks for its answer as a stream, which reaches
    // observer.essay_piece while it arrives.
    bool stream = false;
    // Every figure of the essay is looked for in the paper's text (indexed
    // once, as soon as it is read): observer.figures receives the check, and
    // the store keeps it beside the essay (config key figures_check).
    bool figures_check = true;
};

// Runs the pipeline on `input_path` and returns the essay; hands it to
// `sink` first when there is one. Throws run_error (run_cancelled when
// cancelled); with an empty api_key before anything is read or sent.
std::string run_summarization(const std::string& input_path, essay_sink* sink, chat_client& client,
                              const run_observer& observer, const run_options& options = {});

}  // namespace velloquin

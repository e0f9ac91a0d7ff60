#pragma once
// The whole run: PDF path in, essay out, reported through an observer and
// handed to the sink the front end chose.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "chat_client.h"
#include "essay_sink.h"
#include "request_ceiling_settings.h"
#include "prompt_set.h"
#include "run_observer.h"

namespace velloquin {

extern const char* const status_extracting;   // "Status: Extracting text from PDF..."
extern const char* const status_preparing;    // "Status: Preparing text..."
extern const char* const status_summarizing;  // "Status: Summarizing..."
extern const char* const status_finalizing;   // "Status: Finalizing.  This may take just a moment..."
extern const char* const status_done;         // "Status: Done!"

struct run_options {
    std::chrono::milliseconds final_pause{500};  // the pause before the final request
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
    // The final request asks for its answer as a stream, which reaches
    // observer.essay_piece while it arrives.
    bool stream = false;
};

// Runs the pipeline on `input_path` and returns the essay; hands it to
// `sink` first when there is one. Throws run_error (run_cancelled when
// cancelled); with an empty api_key before anything is read or sent.
std::string run_summarization(const std::string& input_path, essay_sink* sink, chat_client& client,
                              const run_observer& observer, const run_options& options = {});

}  // namespace velloquin

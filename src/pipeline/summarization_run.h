#pragma once
// The whole run: PDF path in, essay out, reported through an observer.

#include <chrono>
#include <string>

#include "chat_client.h"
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
};

// Runs the pipeline on `input_path`; writes the essay to `output_path` when it
// is not empty (atomically) and returns it. Throws pipeline_error.
std::string run_summarization(const std::string& input_path, const std::string& output_path,
                              chat_client& client, const run_observer& observer,
                              const run_options& options = {});

}  // namespace velloquin

#pragma once
// A run whose essay goes to the text file `output_path` (none when empty),
// as both front ends set it up.

#include <memory>
#include <string>

#include "summarize/summarization_run.h"
#include "summarize/text_file_sink.h"

namespace velloquin::testing {

inline std::string run_to_file(const std::string& input_path, const std::string& output_path, chat_client& client,
                               const run_observer& observer, const run_options& options = {}) {
    std::unique_ptr<essay_sink> sink;
    if (!output_path.empty()) sink = std::make_unique<text_file_sink>(output_path);
    return run_summarization(input_path, sink.get(), client, observer, options);
}

}  // namespace velloquin::testing

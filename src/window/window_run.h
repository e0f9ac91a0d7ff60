#pragma once
// "Summarize": the summarization run started from the window.

#include <functional>

#include "chat_client.h"
#include "main_window.h"
#include "summarization_run.h"
#include "window_console.h"

namespace velloquin {

inline constexpr const char* status_error_prefix = "Status: Error: ";

struct run_context {
    chat_client& client;
    window_console& console;
    run_options options;
    // Called when the user closes the window during a run (the run itself
    // cannot be interrupted). The program's choice ends the process at once.
    std::function<void()> end_program;
};

// Ends the process with a success status after flushing the console: what
// closing the window means, also in the middle of a run.
std::function<void()> end_program_now(window_console& console);

// Reads paper_path and output_path and runs the pipeline on a
// worker thread, while the window keeps painting and acts on no input. The
// status line and the bar follow the run; the essay replaces the summary
// area's content and, when an output file was chosen, is written to it.
// A failure goes to standard error and shows as "Status: Error: <cause>";
// the bar and the summary area keep what they showed.
void handle_summarization(main_window& window, run_context& context);

// The text the status line shows while a request waits to be sent again:
// "Status: Summarizing... (rate limited, retrying in 4 s)".
QString retry_status_text(const QString& status, const retry_notice& notice);

}  // namespace velloquin

#pragma once
// velloquin-cli with --output-dir: every paper of the command line, each
// essay to its own file in that folder.

#include "cli/cli_main.h"
#include "cli/cli_options.h"
#include "cli/progress_display.h"
#include "service/chat_client.h"
#include "summarize/summarization_run.h"

namespace velloquin {

// Runs the papers of `options` (folders expanded) through `client`. Each
// paper's lines on standard error start with its name; a terminal's live line
// shows "paper k of n". Ends with a table of the papers and a totals line.
// Returns the exit status: 0 every paper done or skipped, 1 any failed,
// 2 a folder gives no paper, the cancel's exit status when cancelled.
// Every paper runs with `run`, its cancel flag that of environment.cancel.
int run_batch_cli(const cli_options& options, const run_options& run, chat_client& client,
                  const cli_environment& environment, progress_display& display);

}  // namespace velloquin

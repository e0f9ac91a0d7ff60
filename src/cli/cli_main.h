#pragma once
// velloquin-cli as a function, so tests can run it in-process.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cancel_request.h"
#include "cli/terminal_width.h"
#include "config/api_key_sources.h"
#include "service/chat_client.h"

namespace velloquin {

struct cli_environment {
    std::ostream& out;             // the essay
    std::ostream& err;             // everything else
    bool err_is_terminal = false;  // live progress line instead of status lines
    client_hooks hooks;            // test seams of the chat client
    std::chrono::milliseconds final_pause{500};
    // When given and requested, the run stops: "velloquin-cli: cancelled",
    // the totals line, then the request's exit status. main() sets it on
    // SIGINT and SIGTERM (cancel_on_signals).
    const cancel_request* cancel = nullptr;
    std::vector<std::string> pdf_reader_command{};  // empty: velloquin-pdf-text beside the program
    // The journal's place when config.ini names none; empty: no journal
    // unless config.ini names one (what tests get unless they ask).
    std::string journal_default{};
    // The system's defaults under config.ini; empty: none (what tests get
    // unless they ask). main() sets system_defaults_path.
    std::string defaults_path{};
    // A streamed essay is shown while it is written; an essay on a terminal is
    // shown escaped, one to a pipe or a file goes byte for byte.
    bool out_is_terminal = false;
    // The width of standard error's terminal, kept current by main(); null:
    // the live line is not cut (tests, standard error not a terminal).
    terminal_width* err_width = nullptr;
    // Where a key is looked for when config.ini holds none.
    key_places keys = system_key_places();
    std::istream* in = nullptr;  // --set-key reads the key from it; null: no key to read
    bool in_is_terminal = false;
};

// `arguments` starts with the program's invoked path. Returns the exit status:
// 0 success, 1 the run failed, 2 usage or configuration error, the cancel's
// status (130 after SIGINT, 143 after SIGTERM) when the run was cancelled.
int run_cli(const std::vector<std::string>& arguments, const cli_environment& environment);

}  // namespace velloquin

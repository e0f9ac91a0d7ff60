// velloquin-cli: summarizes a research paper from the command line.

#include <unistd.h>
#include <iostream>
#include <optional>

#include "cli/cancel_on_signals.h"
#include "cli/cli_main.h"
#include "config/journal_settings.h"
#include "config/program_locations.h"

int main(int argc, char** argv) {
    // Both before any other thread starts, the width first: every thread
    // started later has SIGWINCH, SIGINT and SIGTERM blocked.
    const bool err_is_terminal = ::isatty(STDERR_FILENO) == 1;
    std::optional<velloquin::terminal_width> err_width;
    if (err_is_terminal) err_width.emplace(STDERR_FILENO);
    velloquin::cancel_request cancel;
    const velloquin::cancel_on_signals signals(cancel);
    const std::vector<std::string> arguments(argv, argv + argc);
    velloquin::cli_environment environment{std::cout, std::cerr, err_is_terminal, {}, std::chrono::milliseconds(500)};
    environment.cancel = &cancel;
    environment.journal_default = velloquin::default_journal_path(velloquin::current_journal_facts());
    environment.defaults_path = velloquin::system_defaults_path;
    environment.out_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    environment.err_width = err_width ? &*err_width : nullptr;
    environment.in = &std::cin;
    environment.in_is_terminal = ::isatty(STDIN_FILENO) == 1;
    return velloquin::run_cli(arguments, environment);
}

// velloquin-cli: summarizes a research paper from the command line.

#include <iostream>
#include <unistd.h>

#include "cli_main.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    return velloquin::run_cli(arguments, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, {}, std::chrono::milliseconds(500)});
}

#include "cli_options.h"

#include "request_ceiling_settings.h"

namespace velloquin {

const char* const cli_usage =
    "Usage: velloquin-cli [--config FILE] [--output FILE] PAPER.pdf\n"
    "\n"
    "Summarizes a research paper into an essay of about 500 words through an\n"
    "OpenAI-compatible chat-completion service. The essay goes to standard\n"
    "output; progress and messages go to standard error.\n"
    "\n"
    "Options:\n"
    "  -c, --config FILE   read this config.ini instead of the one beside the program\n"
    "  -o, --output FILE   also write the essay to FILE (UTF-8, replaced atomically)\n"
    "  --max-requests N    refuse a paper that needs more than N chunk and condensing\n"
    "                      requests (default: max_requests in config.ini, or 300)\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the run fails, 2 for usage or configuration errors.\n";

namespace {

// "--name=value" or "--name value" / "-n value".
bool take_value(const std::vector<std::string>& arguments, std::size_t& i, const std::string& long_name,
                const std::string& short_name, std::string& target) {
    const std::string& argument = arguments[i];
    if (argument.rfind(long_name + "=", 0) == 0) {
        target = argument.substr(long_name.size() + 1);
    } else if (argument == long_name || argument == short_name) {
        if (i + 1 >= arguments.size()) throw usage_error("option " + argument + " needs a file name");
        target = arguments[++i];
    } else {
        return false;
    }
    if (target.empty()) throw usage_error("option " + long_name + " needs a file name");
    return true;
}

// "--max-requests N" or "--max-requests=N".
bool take_max_requests(const std::vector<std::string>& arguments, std::size_t& i, std::size_t& target) {
    constexpr const char* name = "--max-requests";
    const std::string& argument = arguments[i];
    std::string text;
    if (argument.rfind(std::string(name) + "=", 0) == 0) {
        text = argument.substr(std::string(name).size() + 1);
    } else if (argument == name) {
        if (i + 1 >= arguments.size()) throw usage_error(std::string("option ") + name + " needs a number");
        text = arguments[++i];
    } else {
        return false;
    }
    if (!parse_max_requests(text, target)) {
        throw usage_error(std::string("option ") + name + " needs a whole number from 1 to " +
                          std::to_string(largest_max_requests));
    }
    return true;
}

}  // namespace

cli_options parse_cli_options(const std::vector<std::string>& arguments) {
    cli_options options;
    bool only_paths = false;
    std::vector<std::string> papers;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (only_paths || argument == "-" || argument.empty() || argument.front() != '-') {
            papers.push_back(argument);
        } else if (argument == "--") {
            only_paths = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version" || argument == "-V") {
            options.version = true;
        } else if (!take_value(arguments, i, "--config", "-c", options.config_path) &&
                   !take_value(arguments, i, "--output", "-o", options.output_path) &&
                   !take_max_requests(arguments, i, options.max_requests)) {
            throw usage_error("unknown option " + argument);
        }
    }
    if (options.help || options.version) return options;
    if (papers.empty()) throw usage_error("no PDF file given");
    if (papers.size() > 1) throw usage_error("more than one PDF file given (" + papers[1] + ")");
    options.paper_path = papers.front();
    return options;
}

}  // namespace velloquin

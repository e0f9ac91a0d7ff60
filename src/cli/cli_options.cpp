/*
 * Turns the command line into a cli_options, or throws usage_error with the text to show.
 * parse_cli_options first walks all arguments, setting plain switches itself and offering the rest
 * to the take_ functions, which return false for an option that is not theirs and move the shared
 * index past a value they use. Only then do the check_ functions judge the combination, so the
 * order of options on the command line does not matter to them. Modes that need no paper return
 * early, before a missing PDF file would count as an error.
 */
#include "cli/cli_options.h"

#include <utility>

#include "base/text_helpers.h"
#include "config/request_ceiling_settings.h"

namespace velloquin {

// This is fixed text: limits and defaults such as 1 to 8 for --jobs and 300 for --max-requests are
// not built from max_jobs or the settings, so a change there has to be made here by hand as well.
const char* const cli_usage =
    "Usage: velloquin-cli [--config FILE] [RUN OPTIONS] [--output FILE] PAPER.pdf\n"
    "       velloquin-cli [--config FILE] [RUN OPTIONS] --output-dir DIR [--jobs N] [--skip-existing]\n"
    "                     PAPER_OR_FOLDER...\n"
    "       velloquin-cli [--config FILE] [--language NAME] [--style STYLE] [--max-requests N] --dry-run PAPER.pdf\n"
    "       velloquin-cli [--config FILE] [--language NAME] [--style STYLE] [--max-requests N] --dry-run\n"
    "                     --output-dir DIR [--skip-existing] PAPER_OR_FOLDER...\n"
    "       velloquin-cli [--config FILE] --check | --list-models\n"
    "       velloquin-cli [--config FILE] [--language NAME] [--style STYLE] --show-prompts\n"
    "       velloquin-cli [--config FILE] --history [ID]\n"
    "       velloquin-cli [--config FILE] [--set NAME=VALUE]... [--set-key]\n"
    "       velloquin-cli --help | --version\n"
    "RUN OPTIONS: [--language NAME] [--style STYLE] [--max-requests N] [--stream | --no-stream]\n"
    "             [--no-reuse] [--no-figures-check]\n"
    "\n"
    "Summarizes a research paper into an essay of about 500 words through an\n"
    "OpenAI-compatible chat-completion service. The essay goes to standard\n"
    "output; progress and messages go to standard error.\n"
    "\n"
    "With --output-dir, every paper given is summarized, a folder standing for\n"
    "the *.pdf files directly inside it (in name order, .PDF too), and each essay\n"
    "goes to DIR/<paper name without .pdf>.txt (\" (2)\" added to a repeated name).\n"
    "A paper that fails is reported and the others go on; a refused key, an\n"
    "unknown model or an unreachable service stops them all. A table of the\n"
    "papers ends the run.\n"
    "\n"
    "Options:\n"
    "  -c, --config FILE   read this config.ini instead of the one the program finds\n"
    "  -o, --output FILE   also write the essay to FILE (UTF-8, replaced atomically)\n"
    "  --max-requests N    refuse a paper that needs more than N chunk and condensing\n"
    "                      requests (default: max_requests in config.ini, or 300)\n"
    "      --dry-run       read the paper and show what a run would send and an\n"
    "                      estimate of its tokens; sends nothing, needs no key\n"
    "      --check         check the config, the key and both models with one\n"
    "                      request for the service's model list (no completion)\n"
    "      --list-models   print the ids of the service's models, one per line\n"
    "      --language NAME write the essay in NAME (e.g. German) instead of essay_language\n"
    "      --style STYLE   essay, sections or key-points, instead of essay_style\n"
    "      --show-prompts  print the system, chunk and final prompts in force and exit\n"
    "      --no-reuse      send every chunk request again instead of reusing the\n"
    "                      summaries the journal holds from an earlier run\n"
    "      --history [ID]  list the essays in the journal, newest first, or print\n"
    "                      essay ID to standard output\n"
    "      --set NAME=VALUE\n"
    "                      change key NAME of section [openai] of config.ini (checked\n"
    "                      as it is read; comments and other lines kept) and exit;\n"
    "                      repeatable; an empty VALUE means the default\n"
    "      --set-key       read the API key from standard input and keep it where\n"
    "                      key_store says (config.ini, or the system keyring)\n"
    "      --output-dir DIR\n"
    "                      write each essay to a file in DIR (created if need be);\n"
    "                      needed for more than one paper or a folder\n"
    "  -j, --jobs N        summarize N papers at once, 1 to 8 (default 1)\n"
    "      --skip-existing skip a paper whose essay file already exists\n"
    "      --stream        receive the essay as it is written (shown so on a terminal)\n"
    "      --no-stream     receive the essay whole (both override key stream of config.ini)\n"
    "      --no-figures-check\n"
    "                      do not look for the essay's figures in the paper (the line\n"
    "                      \"figures: N of M found in the paper\" after the essay)\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the run fails (or any paper of several, or\n"
    "--check finds the key refused, the service unreachable or a model not\n"
    "listed), 2 for usage or configuration errors.\n";

namespace {

// "--name=value" or "--name value" / "-n value".
bool take_value(const std::vector<std::string>& arguments, std::size_t& i, const std::string& long_name,
                const std::string& short_name, std::string& target, const std::string& what = "a file name") {
    // The reference stays on the option itself when `i` moves on to the value below.
    const std::string& argument = arguments[i];
    // The "=" is part of the comparison, which keeps "--output-dir=x" from being taken as --output
    // with a value.
    if (argument.rfind(long_name + "=", 0) == 0) {
        target = argument.substr(long_name.size() + 1);
    } else if (argument == long_name || argument == short_name) {
        // An option without a short form passes "" or its long name again as `short_name`. The
        // empty one never matches, since the caller's loop has already put empty arguments among
        // the papers.
        if (i + 1 >= arguments.size()) throw usage_error("option " + argument + " needs " + what);
        // The next argument is taken whatever it looks like, so "--config --check" names a file
        // called --check. Moving `i` keeps the loop from reading the value again as a paper.
        target = arguments[++i];
    } else {
        return false;
    }
    // Catches both "--output=" and an empty argument after "--output". A repeated option
    // overwrites the target, so the last value counts.
    if (target.empty()) throw usage_error("option " + long_name + " needs " + what);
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
    // An empty text, as from "--max-requests=", goes through the same parser as any other, so the
    // range message is the answer to every value it refuses.
    if (!parse_max_requests(text, target)) {
        throw usage_error(std::string("option ") + name + " needs a whole number from 1 to " +
                          std::to_string(largest_max_requests));
    }
    return true;
}

// "--history" and an optional essay id after it.
bool take_history(const std::vector<std::string>& arguments, std::size_t& i, cli_options& options) {
    if (arguments[i] != "--history") return false;
    options.history = true;
    // The next argument is the id only if it is all digits: "--history 12" asks for essay 12,
    // while in "--history 12.pdf" the name is left to the loop, becomes a paper and is refused
    // later.
    if (i + 1 < arguments.size() && !arguments[i + 1].empty() &&
        arguments[i + 1].find_first_not_of("0123456789") == std::string::npos) {
        const std::string& id = arguments[++i];
        // Eighteen digits always fit a long long, whose largest value has nineteen, so stoll below
        // cannot throw out_of_range. Leading zeros count towards the length.
        if (id.size() > 18) throw usage_error("no essay has the id " + id);
        options.history_id = std::stoll(id);
    }
    return true;
}

// At most one of --dry-run, --check, --list-models, --show-prompts; the last
// three take no paper and write no essay.
void check_modes(const cli_options& options, const std::vector<std::string>& papers) {
    const std::vector<std::pair<bool, const char*>> modes = {{options.dry_run, "--dry-run"},
                                                             {options.check, "--check"},
                                                             {options.list_models, "--list-models"},
                                                             {options.show_prompts, "--show-prompts"}};
    std::vector<const char*> chosen;
    for (const auto& [on, name] : modes) {
        if (on) chosen.push_back(name);
    }
    // The names come in the order of the table, not of the command line: "--check --dry-run" is
    // reported as --dry-run and --check. With three modes given, the first two are named.
    if (chosen.size() > 1) throw usage_error(std::string(chosen[0]) + " and " + chosen[1] + " cannot be combined");
    if (chosen.empty()) return;
    // Applies to --dry-run too, which may have --output-dir but not --output.
    if (!options.output_path.empty())
        throw usage_error(std::string(chosen[0]) + " writes no essay, so --output has no use");
    // A dry run needs its paper, so it leaves before the check that refuses papers.
    if (options.dry_run) return;
    if (!papers.empty()) throw usage_error(std::string(chosen[0]) + " takes no PDF file (" + papers[0] + ")");
}

// --set NAME=VALUE: a key of section [openai]; never the API key, which
// other users could read on the command line.
bool take_setting(const std::vector<std::string>& arguments, std::size_t& i, cli_options& options) {
    std::string assignment;
    // take_value refuses an empty assignment; a missing or leading "=" is left to the check below.
    if (!take_value(arguments, i, "--set", "--set", assignment, "NAME=VALUE")) return false;
    // The first "=" divides name from value, so "a=b=c" sets a to "b=c", and "a=" gives the empty
    // value that stands for the default.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) throw usage_error("option --set needs NAME=VALUE");
    std::string name(trimmed(assignment.substr(0, equals)));
    // Compared after trimming and in lower case, so that " API_KEY=..." is refused as well.
    if (lower_case(name) == "api_key") {
        throw usage_error(
            "the API key goes in through --set-key (standard input), never on the command line, "
            "where other users can read it");
    }
    // Assignments are collected in the order given, repeated names included; the value is passed
    // on untrimmed.
    options.set_values.emplace_back(std::move(name), assignment.substr(equals + 1));
    return true;
}

// --set and --set-key change config.ini and go with nothing but --config.
void check_setting_mode(const cli_options& options, const std::vector<std::string>& papers) {
    const bool setting = !options.set_values.empty() || options.set_key;
    if (!setting) return;
    // A mode added to cli_options has to be named here too, or it would be accepted beside --set
    // and then not run, because parsing ends right after this check.
    const bool other_mode = options.dry_run || options.check || options.list_models || options.show_prompts ||
                            options.history || !options.output_path.empty() || !options.output_dir.empty();
    if (other_mode) throw usage_error("--set and --set-key change config.ini and go with no other mode");
    if (!papers.empty()) throw usage_error("--set and --set-key take no PDF file (" + papers.front() + ")");
}

// --language NAME and --style STYLE, checked as config.ini's keys are.
bool take_essay_option(const std::vector<std::string>& arguments, std::size_t& i, cli_options& options) {
    std::string value;
    if (take_value(arguments, i, "--language", "--language", value, "a language name")) {
        // The check sees the value as typed; only the stored name is trimmed.
        if (!is_language_name(value)) throw usage_error("option --language needs a language name on one line");
        options.language = trimmed(value);
        return true;
    }
    if (take_value(arguments, i, "--style", "--style", value, std::string("a style: ") + essay_style_choices)) {
        options.style = parse_essay_style(value);
        // An unknown style leaves options.style empty, which is how the failure is seen.
        if (!options.style) throw usage_error("option --style must be " + std::string(essay_style_choices));
        return true;
    }
    return false;
}

// --jobs: a whole number from 1 to max_jobs.
bool take_jobs(const std::vector<std::string>& arguments, std::size_t& i, std::size_t& jobs) {
    const std::string what = "a number from 1 to " + std::to_string(max_jobs);
    std::string text;
    // A missing or empty value throws inside take_value, so `text` holds at least one character
    // below.
    if (!take_value(arguments, i, "--jobs", "-j", text, what)) return false;
    // One digit is all this accepts: "04" and "10" fail on length, "0" on the lower bound, and a
    // letter on the upper one because its distance from '0' is large. It works only while max_jobs
    // is below 10.
    if (text.size() != 1 || text[0] < '1' || static_cast<std::size_t>(text[0] - '0') > max_jobs) {
        throw usage_error("option --jobs needs " + what + " (not " + text + ")");
    }
    jobs = static_cast<std::size_t>(text[0] - '0');
    return true;
}

// What only goes with several papers, or only with one.
void check_paper_count(const cli_options& options) {
    // The second path is named because it is the first one too many. One paper may go with or
    // without --output-dir.
    if (options.paper_paths.size() > 1 && options.output_dir.empty()) {
        throw usage_error("more than one PDF file given (" + options.paper_paths[1] + ") without --output-dir");
    }
    if (!options.output_dir.empty() && !options.output_path.empty()) {
        throw usage_error("options --output and --output-dir do not go together");
    }
    if (options.skip_existing && options.output_dir.empty()) {
        throw usage_error("option --skip-existing needs --output-dir");
    }
}

}  // namespace

cli_options parse_cli_options(const std::vector<std::string>& arguments) {
    cli_options options;
    // Set by "--" and never cleared, so a paper whose name starts with a dash can follow it.
    bool only_paths = false;
    std::vector<std::string> papers;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Tested before the options, so "-" alone and an empty argument count as papers; the empty
        // test also has to stand before front(), which needs a character.
        if (only_paths || argument == "-" || argument.empty() || argument.front() != '-') {
            papers.push_back(argument);
        } else if (argument == "--") {
            only_paths = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version" || argument == "-V") {
            options.version = true;
        } else if (argument == "--dry-run") {
            options.dry_run = true;
        } else if (argument == "--check") {
            options.check = true;
        } else if (argument == "--list-models") {
            options.list_models = true;
        } else if (argument == "--show-prompts") {
            options.show_prompts = true;
        } else if (argument == "--no-reuse") {
            options.no_reuse = true;
        } else if (argument == "--no-figures-check") {
            options.no_figures_check = true;
        } else if (argument == "--skip-existing") {
            options.skip_existing = true;
        } else if (argument == "--set-key") {
            options.set_key = true;
        } else if (argument == "--stream" || argument == "--no-stream") {
            // The last of the two wins. Left out, the field keeps its initial state.
            options.stream = argument == "--stream";
        } else if (!take_history(arguments, i, options) &&
                   !take_value(arguments, i, "--config", "-c", options.config_path) &&
                   !take_value(arguments, i, "--output", "-o", options.output_path) &&
                   !take_value(arguments, i, "--output-dir", "", options.output_dir, "a folder name") &&
                   !take_jobs(arguments, i, options.jobs) && !take_max_requests(arguments, i, options.max_requests) &&
                   !take_essay_option(arguments, i, options) && !take_setting(arguments, i, options)) {
            throw usage_error("unknown option " + argument);
        }
    }
    // Help and version win over missing papers and clashing modes, but not over an unknown option,
    // which has already thrown in the loop.
    if (options.help || options.version) return options;
    // Runs ahead of the other mode checks, so --set beside --check gets the message about --set.
    check_setting_mode(options, papers);
    if (!options.set_values.empty() || options.set_key) return options;
    if (options.history) {
        if (!papers.empty()) throw usage_error("--history takes no PDF file (" + papers.front() + ")");
        return options;
    }
    check_modes(options, papers);
    // These modes end here with paper_path and paper_paths empty; check_modes has refused any
    // paper given with them.
    if (options.check || options.list_models || options.show_prompts) return options;
    if (papers.empty()) throw usage_error("no PDF file given");
    options.paper_paths = papers;
    // The first paper is kept on its own as well, for the run of a single paper; it is set even
    // when several are given.
    options.paper_path = papers.front();
    check_paper_count(options);
    return options;
}

}  // namespace velloquin

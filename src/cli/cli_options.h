#pragma once
// The command line of velloquin-cli.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/essay_settings.h"

namespace velloquin {

inline constexpr const char* cli_program_name = "velloquin-cli";

// A line the program writes in its own name: "velloquin-cli: <text>".
inline std::string cli_line(const std::string& text) { return std::string(cli_program_name) + ": " + text; }

// "velloquin-cli: error: <what>".
inline std::string cli_error_line(const std::string& what) { return cli_line("error: " + what); }

struct cli_options {
    std::string config_path;               // empty: found beside the program
    std::string output_path;               // empty: no output file
    std::string paper_path;                // the first of paper_paths
    std::vector<std::string> paper_paths;  // the PDF files and folders, in order
    std::string output_dir;                // given: every essay goes to a file in this folder
    std::size_t jobs = 1;                  // papers at once, 1 to max_jobs
    bool skip_existing = false;
    std::size_t max_requests = 0;      // 0: max_requests from the config file
    std::string language;              // empty: essay_language of config.ini
    std::optional<essay_style> style;  // none: essay_style of config.ini
    std::optional<bool> stream;        // --stream / --no-stream; nothing: key stream decides
    bool help = false;
    bool version = false;
    bool dry_run = false;                    // what a run would send, nothing sent
    bool check = false;                      // config, key and models, one listing call
    bool list_models = false;                // the service's model ids
    bool show_prompts = false;               // the three prompt texts in force
    bool no_reuse = false;                   // --no-reuse: send every chunk request again
    bool no_figures_check = false;           // --no-figures-check: the essay's figures are not checked
    bool history = false;                    // --history [ID]: past essays instead of a run
    std::optional<std::int64_t> history_id;  // --history ID: that essay
    // --set NAME=VALUE (repeatable) and --set-key: config.ini changed, nothing run.
    std::vector<std::pair<std::string, std::string>> set_values;
    bool set_key = false;  // the key from standard input, stored where key_store says
};

inline constexpr std::size_t max_jobs = 8;

struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `arguments` excludes the program name. Throws usage_error.
cli_options parse_cli_options(const std::vector<std::string>& arguments);

extern const char* const cli_usage;

}  // namespace velloquin

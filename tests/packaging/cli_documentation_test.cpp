/*
 * Keeps the man page and the bash completion in step with the help text in cli_usage, which serves
 * as the reference. The help and the man page source are parsed into sets of options, while the
 * completion script is sourced and run in a real bash, whose COMPREPLY is read back through a
 * pipe. The sets are compared whole, so an option missing from one place or left over in another
 * fails a test. A further table of command lines checks what the completion offers for option
 * values, papers and folders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using option_set = std::set<std::string>;

const std::string man_page_source = VELLOQUIN_SOURCE_DIR "/packaging/man/velloquin-cli.1.in";
const std::string completion_script = VELLOQUIN_SOURCE_DIR "/packaging/bash-completion/velloquin-cli";

// Accepts words such as "FILE" or "[FILE]". The empty check is needed because find_first_not_of
// returns npos for an empty string too.
bool is_value_name(const std::string& word) {
    return !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_[]") == std::string::npos;
}

// The options of the help's "Options:" block: the words that start each of
// its lines, up to the first that is neither an option nor a value's name.
option_set help_options(const std::string& help) {
    option_set options;
    bool in_block = false;
    for (const std::string& line : testing::lines_of(help)) {
        if (line == "Options:") {
            in_block = true;
        } else if (in_block && line.empty()) {
            // The first empty line ends the block, so options mentioned further down in the help
            // are not counted.
            break;
        } else if (in_block) {
            // A line such as "-c, --config FILE Read settings" gives "-c" once its comma is
            // dropped, then "--config". "FILE" is passed over as a value's name and "Read" ends
            // the line, so an option mentioned later in a description is not taken for a listed
            // one.
            std::istringstream words(line);
            for (std::string word; words >> word;) {
                if (!word.empty() && word.back() == ',') word.pop_back();
                if (word.rfind('-', 0) == 0) {
                    options.insert(word);
                } else if (!is_value_name(word)) {
                    break;
                }
            }
        }
    }
    return options;
}

// The options the man page's OPTIONS section lists: the bold words that
// begin with "-" in the line after each .TP.
option_set man_page_options(const std::string& page) {
    option_set options;
    // Kept in a named variable because std::sregex_iterator holds a pointer to its regex, which
    // must outlive the loop below.
    const std::regex bold_option(R"(\\fB(-[-A-Za-z]+)\\fR)");
    bool in_section = false;
    bool item_line = false;
    for (std::string line : testing::lines_of(page)) {
        // Each section heading switches the flag, so the next .SH after OPTIONS turns the
        // collecting off again.
        if (line.rfind(".SH", 0) == 0) in_section = line == ".SH OPTIONS";
        if (!in_section) continue;
        if (item_line) {
            // The man source writes hyphens as "\-". Turning them into plain ones makes
            // "\fB\-\-config\fR" into "\fB--config\fR", which bold_option matches and which
            // compares equal to the help's spelling.
            line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
            for (std::sregex_iterator m(line.begin(), line.end(), bold_option), end; m != end; ++m) {
                options.insert((*m)[1]);
            }
        }
        // Set only after the line was handled, so that it applies to the line right after .TP and
        // the description below that line is skipped.
        item_line = line == ".TP";
    }
    return options;
}

// Single quotes keep a word literal in the shell, but cannot contain a single quote. Each one
// therefore closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What the completion offers for the command line `words` (the last one is
// the word being completed) in `folder`, sorted.
std::vector<std::string> completions(const std::vector<std::string>& words, const std::string& folder) {
    // $1 is the completion script and $2 the folder; after the shift the remaining arguments are
    // the command line. For the words "velloquin-cli" and "-" COMP_CWORD is 1, the index of the
    // last word. The count check matters because printf without arguments would still print an
    // empty line, which could pass for an offer.
    const std::string script =
        R"(source "$1" || exit 1; cd "$2" || exit 1; shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); )"
        R"(_velloquin_cli; ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}")";
    // "completion-test" fills $0, so that the completion script arrives as $1.
    std::string command = "bash --noprofile --norc -c " + shell_quoted(script) + " completion-test " +
                          shell_quoted(completion_script) + " " + shell_quoted(folder);
    for (const std::string& word : words) command += " " + shell_quoted(word);
    // If popen fails the pointer is null, the loop below does not run and the result is empty;
    // unique_ptr does not call pclose on null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    std::array<char, 4096> buffer{};
    for (std::size_t n; pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
        output.append(buffer.data(), n);
    }
    std::vector<std::string> offered = testing::lines_of(output);
    // The sort goes by byte value, so capitals come before small letters: expected lists have
    // "Scan.PDF" ahead of "paper.pdf".
    std::sort(offered.begin(), offered.end());
    return offered;
}

TEST(CliDocumentation, TheManPageListsTheOptionsOfTheHelp) {
    const option_set from_help = help_options(cli_usage);
    // Guards against a parser that finds nothing: two empty sets would compare equal below and the
    // test would pass without checking anything.
    ASSERT_TRUE(from_help.count("--config") && from_help.count("-c") && from_help.count("--history"));
    EXPECT_EQ(man_page_options(testing::read_whole_file(man_page_source)), from_help);
}

TEST(CliDocumentation, TheCompletionOffersTheOptionsOfTheHelp) {
    testing::scratch_folder folder("completion-options");
    const std::vector<std::string> offered = completions({"velloquin-cli", "-"}, folder.path());
    const option_set from_help = help_options(cli_usage);
    EXPECT_EQ(option_set(offered.begin(), offered.end()), from_help);
}

// `words` includes the program's name and ends with the word being completed, which is empty when
// the cursor follows a space. `offered` must be in sorted order.
struct completion_case {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> offered;
};

TEST(CliDocumentation, TheCompletionOffersWhatEachPlaceTakes) {
    testing::scratch_folder folder("completion");
    for (const char* file : {"paper.pdf", "Scan.PDF", "two words.pdf", "notes.txt", "papers/inner.pdf"}) {
        std::filesystem::create_directories(std::filesystem::path(folder.file(file)).parent_path());
        testing::write_whole_file(folder.file(file), "x");
    }
    // Bash normally treats "=" as a word break, so "--style=k" reaches the completion as three
    // words and only the style itself is offered. Where "=" does not split, the single word
    // "--style=s" is replaced as a whole, so the offer must repeat "--style=". In the paper cases
    // the folder "papers" is offered, but not the file inside it.
    const std::vector<completion_case> cases = {
        {"options by their start", {"velloquin-cli", "--st"}, {"--stream", "--style"}},
        {"styles", {"velloquin-cli", "--style", ""}, {"essay", "key-points", "sections"}},
        {"a style after =, as bash splits it", {"velloquin-cli", "--style", "=", "k"}, {"key-points"}},
        {"every style right after =", {"velloquin-cli", "--style", "="}, {"essay", "key-points", "sections"}},
        {"a style after = where = splits no word", {"velloquin-cli", "--style=s"}, {"--style=sections"}},
        {"job counts", {"velloquin-cli", "-j", ""}, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"papers: PDF files in any case and folders",
         {"velloquin-cli", ""},
         {"Scan.PDF", "paper.pdf", "papers", "two words.pdf"}},
        {"papers after an option without a value", {"velloquin-cli", "--dry-run", "pa"}, {"paper.pdf", "papers"}},
        {"the output folder: folders only", {"velloquin-cli", "--output-dir", ""}, {"papers"}},
        {"the output file: any file", {"velloquin-cli", "-o", "no"}, {"notes.txt"}},
        {"a free value: nothing to offer", {"velloquin-cli", "--language", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(completions(c.words, folder.path()), c.offered);
    }
}

}  // namespace
}  // namespace velloquin

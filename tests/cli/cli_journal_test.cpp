// velloquin-cli with its journal: a repeated run reuses what it paid for,
// --no-reuse and reuse_summaries = false send everything again, --history
// lists and prints the kept essays, journal = off leaves things as they were,
// and a journal that cannot be used is one warning line.

#include "cli/cli_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "support/fake_service.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the command line in-process against a local fake service and a scratch folder, and judges
// it by its exit status, its two output streams and the number of requests the service counted.
// The fixture writes one four-page paper; a test then calls config() to write config.ini and run()
// to start run_cli on it. Journal state passes from one run to the next through the file at
// journal_path, so a test that needs a filled journal makes a first run for it. The fake service
// answers from final_fails and essay, which a test may change between runs.
struct cli_result {
    int status;
    std::string out, err;
};

// Tells the request for the essay from those for summaries by a phrase of its prompt. Were the
// prompt reworded, the fake service would answer the final request with a summary text and
// final_fails would have no effect.
bool is_final(const recorded_request& request) { return request.body.find("Take the following") != std::string::npos; }

class CliJournal : public ::testing::Test {
protected:
    CliJournal() {
        std::vector<std::string> pages;
        for (int page = 0; page < 4; ++page) pages.push_back(numbered_words(1400, "p" + std::to_string(page) + "w"));
        write_pdf(pdf, pages);
    }

    // Runs velloquin-cli with the journal's default place in the scratch folder.
    cli_result run(std::vector<std::string> arguments, const std::string& journal_default) {
        arguments.insert(arguments.begin(), "velloquin-cli");
        std::ostringstream out, err;
        cli_environment environment{out, err, false, {}, std::chrono::milliseconds(0)};
        environment.journal_default = journal_default;
        environment.hooks.sleep = [](std::chrono::milliseconds) {};
        const int status = run_cli(arguments, environment);
        return {status, out.str(), err.str()};
    }
    cli_result run(std::vector<std::string> arguments) { return run(std::move(arguments), journal_path); }

    std::string config(const std::string& extra = "") {
        // Each call writes the same config.ini anew, so the extra lines of an earlier call are
        // gone after a plain config(). They land below the [openai] heading.
        const std::string path = folder.file("config.ini");
        write_whole_file(path, "[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() + "\n" + extra);
        return path;
    }

    bool final_fails = false;
    std::string essay = "An essay of exactly seven words here.";
    // Declared after final_fails and essay, which its lambda reads through this: members are built
    // in order of declaration and destroyed in reverse, so both exist for as long as the service
    // does. The index makes a summary that is sent again differ from the first one.
    fake_service service{[this](const recorded_request& request, std::size_t index) {
        if (!is_final(request)) return completion_reply("summary of request " + std::to_string(index));
        if (final_fails) return error_reply(500, "The server had an error.", "server_error");
        return completion_reply(essay);
    }};
    scratch_folder folder{"cli-journal"};
    std::string pdf = folder.file("paper.pdf");
    // The fixture does not create share, so its absence after a run shows that no journal was
    // started.
    std::string journal_path = folder.file("share/VelloQuin/journal.sqlite3");
};

TEST_F(CliJournal, ARunRepeatedAfterAFailedFinalRequestSendsOnlyThatRequest) {
    final_fails = true;
    const cli_result failed = run({"--config", config(), pdf});
    ASSERT_EQ(failed.status, 1) << failed.err;
    const std::size_t first_count = service.request_count();
    const std::size_t summaries = first_count - 3;  // the final request was sent three times

    final_fails = false;
    const cli_result resumed = run({"--config", config(), pdf});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // One more request than before: the summaries came from the journal, and with final_fails
    // cleared the final request succeeds at its first try.
    EXPECT_EQ(service.request_count(), first_count + 1);
    const std::string n = std::to_string(summaries);
    EXPECT_THAT(lines_of(resumed.err), Contains("velloquin-cli: reused " + n + " of " + n + " summaries"));
    EXPECT_THAT(resumed.err, HasSubstr("velloquin-cli: 1 request sent, " + n + " answers reused, 10 prompt tokens"));
    // The character-count lines are those of the failed run.
    const auto counts = [](const std::string& err) {
        std::vector<std::string> lines;
        for (const std::string& line : lines_of(err)) {
            // Keeps the lines that begin with a digit, which leaves out the ones about reuse,
            // since those begin with the program's name. The cast matters because std::isdigit is
            // undefined for a negative char.
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) lines.push_back(line);
        }
        return lines;
    };
    EXPECT_EQ(counts(resumed.err), counts(failed.err));
}

TEST_F(CliJournal, NoReuseAndReuseSummariesFalseSendEveryRequestAgain) {
    ASSERT_EQ(run({"--config", config(), pdf}).status, 0);
    const std::size_t one_run = service.request_count();
    struct reuse_case {
        std::vector<std::string> arguments;
        std::string config_lines;
    };
    // One case turns reuse off by the flag alone, the other by the config key alone.
    for (const auto& c : std::vector<reuse_case>{{{"--no-reuse"}, ""}, {{}, "reuse_summaries = false\n"}}) {
        const std::size_t before = service.request_count();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--config", config(c.config_lines), pdf});
        const cli_result r = run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(service.request_count() - before, one_run) << c.config_lines;
        EXPECT_THAT(r.err, Not(HasSubstr("reused")));
    }
}

TEST_F(CliJournal, HistoryListsTheEssaysNewestFirstAndPrintsOneById) {
    ASSERT_EQ(run({"--config", config("chunk_model = small-model\n"), pdf}).status, 0);
    const std::string second_pdf = folder.file("second paper.pdf");
    std::filesystem::copy_file(pdf, second_pdf);
    const cli_result second = run({"--config", config(), second_pdf});
    ASSERT_EQ(second.status, 0);

    const cli_result listing = run({"--config", config(), "--history"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    const auto lines = lines_of(listing.out);
    ASSERT_EQ(lines.size(), 2u) << listing.out;
    // Columns are parted by two spaces, so a name with a single space such as "second paper.pdf"
    // still matches as one group. The groups are id, paper, models, word count and figures not
    // found, with the chunk model before the final one.
    const std::regex line_form(
        R"((\d+)  \d{4}-\d\d-\d\d \d\d:\d\d  (.+)  (.+)  (\d+) words  (\d+) figures? not found)");
    // std::smatch keeps iterators into the matched strings, so lines must stay alive and unchanged
    // while these are read.
    std::smatch newest, oldest;
    ASSERT_TRUE(std::regex_match(lines[0], newest, line_form)) << lines[0];
    ASSERT_TRUE(std::regex_match(lines[1], oldest, line_form)) << lines[1];
    EXPECT_EQ(newest[2], "second paper.pdf");
    EXPECT_EQ(newest[3], "gpt-4o-mini, gpt-4o");
    EXPECT_EQ(oldest[2], "paper.pdf");
    EXPECT_EQ(oldest[3], "small-model, gpt-4o");
    EXPECT_EQ(newest[4], "7");

    const cli_result shown = run({"--config", config(), "--history", newest[1]});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, second.out);
}

TEST_F(CliJournal, HistoryCountsTheFiguresNotFoundAndShowsTheCheckAfterTheEssay) {
    ASSERT_EQ(run({"--config", config("figures_check = off\n"), pdf}).status, 0);
    // Six words and two figures, 1,400 and 12.5%. The text differs from the first run's, so its
    // arrival also shows that the final request was sent again.
    essay = "Of 1,400 words, 12.5% were kept.";
    const cli_result checked = run({"--config", config(), pdf});
    ASSERT_EQ(checked.status, 0);
    EXPECT_THAT(lines_of(checked.err), Contains("figures: 0 of 2 found in the paper; not found: 1,400, 12.5%"));

    const auto lines = lines_of(run({"--config", config(), "--history"}).out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], ::testing::EndsWith("  6 words  2 figures not found"));
    EXPECT_THAT(lines[1], ::testing::EndsWith("  7 words")) << "not checked";

    // The id is what stands before the first space: a line that starts with "2  " gives "2".
    const cli_result shown = run({"--config", config(), "--history", lines[0].substr(0, lines[0].find(' '))});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, essay + "\n");
    EXPECT_THAT(lines_of(shown.err), Contains("figures: 0 of 2 found in the paper; not found: 1,400, 12.5%"));
    const cli_result unchecked = run({"--config", config(), "--history", lines[1].substr(0, lines[1].find(' '))});
    EXPECT_THAT(unchecked.err, Not(HasSubstr("figures:")));
}

TEST_F(CliJournal, HistoryFaultsAreOneErrorLine) {
    ASSERT_EQ(run({"--config", config(), pdf}).status, 0);
    struct history_case {
        std::vector<std::string> arguments;
        std::string config_lines;
        int status;
        std::string error;
    };
    // Status 1 is for a journal that cannot serve the request, 2 for a command line or
    // configuration that rules it out. The last case names the PDF as the journal: a file that
    // exists but is no database.
    const std::vector<history_case> cases = {
        {{"--history", "99"}, "", 1, "velloquin-cli: error: the journal \"" + journal_path + "\" has no essay 99"},
        {{"--history"},
         "journal = off\n",
         2,
         "velloquin-cli: error: the journal is off (key journal in " + folder.file("config.ini") + ")"},
        {{"--history", pdf},
         "",
         2,
         "velloquin-cli: error: --history takes no PDF file (" + pdf + ") (see velloquin-cli --help)"},
        {{"--history"},
         "journal = " + pdf + "\n",
         1,
         "velloquin-cli: error: journal \"" + pdf + "\": file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> arguments = {"--config", config(c.config_lines)};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const cli_result r = run(arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines_of(r.err).back(), c.error);
    }
}

TEST_F(CliJournal, JournalOffWritesNoFileAndChangesNoLine) {
    // An empty journal default with no journal key gives the output to compare with; the second
    // run has a usable default path and turns the journal off by the key.
    const cli_result without = run({"--config", config(), pdf}, "");
    const cli_result off = run({"--config", config("journal = off\n"), pdf});
    EXPECT_EQ(off.status, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("share")));
    EXPECT_EQ(off.err, without.err);
    EXPECT_EQ(off.out, without.out);
}

TEST_F(CliJournal, AJournalThatCannotBeUsedIsOneWarningAndTheRunGoesOn) {
    std::filesystem::create_directories(folder.file("a-folder"));
    // A journal anyone may write: its answers could be planted. It stays as it was.
    ASSERT_EQ(run({"--config", config(), pdf}).status, 0);
    // chmod is not subject to the umask, so the mode is exactly the 0666 that the message quotes.
    ASSERT_EQ(::chmod(journal_path.c_str(), 0666), 0);
    const std::string shared_bytes = read_whole_file(journal_path);
    struct unusable_case {
        std::string journal, reason;
        bool batch = false;  // three papers, whose first says it
    };
    const std::string refused = "the file can be written by other users (mode 0666)";
    for (const auto& c : {unusable_case{folder.file("a-folder"), "unable to open database file"},
                          unusable_case{journal_path, refused}, unusable_case{journal_path, refused, true}}) {
        SCOPED_TRACE(c.reason + (c.batch ? " (batch)" : ""));
        const std::size_t before = service.request_count();
        std::vector<std::string> arguments = {"--config", config("journal = " + c.journal + "\n"), pdf};
        // The same paper three times gives three equal names, so the third output is "paper
        // (3).txt". Its presence shows that the batch went on to its last paper.
        if (c.batch) arguments.insert(arguments.end(), {pdf, pdf, "--output-dir", folder.file("essays")});
        const cli_result r = run(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.batch ? "" : "An essay of exactly seven words here.\n");
        EXPECT_GT(service.request_count(), before) << "nothing was taken from the journal";
        EXPECT_EQ(std::filesystem::exists(folder.file("essays/paper (3).txt")), c.batch);
        const std::vector<std::string> lines = lines_of(r.err);
        EXPECT_THAT(lines, Contains(std::string(c.batch ? "paper: " : "") + "velloquin-cli: warning: journal \"" +
                                    c.journal + "\": " + c.reason + "; going on without it"));
        // Counted over the whole error output, so in the batch case one warning has to do for
        // three papers.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("warning:") != std::string::npos; }),
                  1);
    }
    EXPECT_EQ(read_whole_file(journal_path), shared_bytes);
    // A run can go on without its journal, but --history has nothing else to read, so the same
    // refusal is an error here.
    const cli_result history = run({"--config", config(), "--history"});
    EXPECT_EQ(history.status, 1);
    EXPECT_EQ(lines_of(history.err).back(), "velloquin-cli: error: journal \"" + journal_path +
                                                "\": the file can be written by other users (mode 0666)");
}

}  // namespace
}  // namespace velloquin

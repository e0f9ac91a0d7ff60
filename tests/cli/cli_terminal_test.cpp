// What came from outside on its way to a terminal: the essay (whole and
// streamed), the history's stored fields, the service's model ids and words.
// On a terminal nothing of it may steer the terminal; to a pipe or a file the
// essay goes byte for byte. In-process through the environment's terminal
// flags, and from outside: velloquin-cli on a pseudo-terminal and on a pipe.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <sstream>

#include "cli/cli_main.h"
#include "journal/sqlite_database.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/pdf_maker.h"
#include "support/terminal_program.h"
#include "support/test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::HasSubstr;
using ::testing::Not;

// An essay as a hostile endpoint (or a model steered by the paper) might write
// it: clear the screen, set the clipboard, plant a link, reorder the line.
const std::string hostile_essay =
    "Clear\x1b[2J\x1b[H here.\n"
    "\tClip \x1b]52;c;aGk=\x07, link \x1b]8;;http://x.example\x1b\\here\x1b]8;;\x1b\\, cr\r.\n"
    "CSI \xC2\x9B"
    "31m, OSC \xC2\x9D"
    "0;t\xC2\x9C, RLO \xE2\x80\xAE"
    "fdp.exe\xE2\x81\xA9, r\xC3\xA9sum\xC3\xA9 \xE8\xAB\x96\xE6\x96\x87.";
const std::string hostile_essay_shown =
    "Clear\\x1b[2J\\x1b[H here.\n"
    "\tClip \\x1b]52;c;aGk=\\x07, link \\x1b]8;;http://x.example\\x1b\\here\\x1b]8;;\\x1b\\, cr\\r.\n"
    "CSI \\u009b31m, OSC \\u009d0;t\\u009c, RLO \\u202efdp.exe\\u2069, r\xC3\xA9sum\xC3\xA9 \xE8\xAB\x96\xE6\x96\x87.";

// Bytes a terminal acts on: none may reach one from outside.
bool holds_raw_controls(const std::string& text, bool lines) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && !(lines && (byte == '\n' || byte == '\t'))) return true;
        if (byte == 0x7F) return true;
        // In UTF-8 the control characters U+0080 to U+009F are C2 followed by 80 to 9F. From C2 A0
        // on the characters are printable or spaces, so the second byte decides.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
        // Looks for the two reordering characters planted in these tests, U+202E and U+2069. Near
        // the end of the text compare() sees fewer than three bytes and reports a difference.
        if (text.compare(i, 3, "\xE2\x80\xAE") == 0 || text.compare(i, 3, "\xE2\x81\xA9") == 0) return true;
    }
    return false;
}

bool is_final(const recorded_request& request) { return request.body.find("Take the following") != std::string::npos; }

// The essay whole, or streamed a few words at a time.
fake_reply hostile_reply(const recorded_request& request) {
    if (!is_final(request)) return completion_reply("a summary");
    if (request.body.find(R"("stream":true)") == std::string::npos) return completion_reply(hostile_essay);
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < hostile_essay.size();) {
        // Pieces are nine bytes, lengthened past continuation bytes (10xxxxxx) so that no
        // character is split. Escape sequences are split, though: the third piece ends with
        // "\x1b]", the fourth is "52;c;aGk=", and the \x07 that closes the sequence opens the
        // fifth. Streamed escaping therefore has to work without seeing a whole sequence.
        std::size_t end = std::min(hostile_essay.size(), at + 9);
        while (end < hostile_essay.size() && (static_cast<unsigned char>(hostile_essay[end]) & 0xC0) == 0x80) ++end;
        pieces.push_back(hostile_essay.substr(at, end - at));
        at = end;
    }
    return streamed_reply(answer_events(pieces));
}

class CliTerminalText : public ::testing::Test {
protected:
    CliTerminalText() { write_pdf(pdf, {"Deep learning of cats."}); }

    // The journal's path is written into config.ini, not passed through the environment, so the
    // separately started program opens the same journal as the in-process runs.
    std::string config(const std::string& extra = "") {
        const std::string path = folder.file("config.ini");
        write_whole_file(path, "[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() +
                                   "\njournal = " + journal_path + "\n" + extra);
        return path;
    }
    int run(std::vector<std::string> arguments, std::ostream& out, std::ostream& err, bool out_is_terminal) {
        arguments.insert(arguments.begin(), "velloquin-cli");
        cli_environment environment{out, err, false, {}, std::chrono::milliseconds(0)};
        environment.out_is_terminal = out_is_terminal;
        environment.hooks.sleep = [](std::chrono::milliseconds) {};
        return run_cli(arguments, environment);
    }

    // Read again at each model list request, so a test can replace the ids after the service has
    // started. It is declared before the service, whose lambda uses it.
    std::vector<std::string> model_ids = {"gpt-4o"};
    fake_service service{[this](const recorded_request& request, std::size_t) {
        return asks_for_models(request) ? model_list_reply(model_ids) : hostile_reply(request);
    }};
    scratch_folder folder{"cli-terminal"};
    const std::string pdf = folder.file("paper.pdf");
    const std::string journal_path = folder.file("journal.sqlite3");
};

struct essay_case {
    const char* name;
    bool stream;
    bool out_is_terminal;
    const std::string* out;  // what standard output gets, before the final line feed
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const essay_case& c, std::ostream* out) { *out << c.name; }

class CliEssayText : public CliTerminalText, public ::testing::WithParamInterface<essay_case> {};

TEST_P(CliEssayText, IsEscapedOnATerminalAndByteForByteElsewhere) {
    const essay_case& c = GetParam();
    const std::string output = folder.file("essay.txt");
    std::ostringstream out, err;

    const int status = run({"--config", config(), c.stream ? "--stream" : "--no-stream", "-o", output, pdf}, out, err,
                           c.out_is_terminal);

    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), *c.out + "\n");
    // The -o file gets the raw essay even when standard output is escaped, and without the line
    // feed added there.
    EXPECT_EQ(read_whole_file(output), hostile_essay);
}

INSTANTIATE_TEST_SUITE_P(Ways, CliEssayText,
                         ::testing::Values(essay_case{"WholeOnATerminal", false, true, &hostile_essay_shown},
                                           essay_case{"StreamedOnATerminal", true, true, &hostile_essay_shown},
                                           essay_case{"WholeToAPipe", false, false, &hostile_essay},
                                           essay_case{"StreamedToAPipe", true, false, &hostile_essay}),
                         [](const auto& info) { return std::string(info.param.name); });

// A paper named to set the clipboard, a journal someone else wrote into: the
// listing is escaped wherever it goes; a stored essay on a terminal too.
TEST_F(CliTerminalText, HistoryShowsStoredFieldsEscapedAndAbsurdNumbersAsQuestionMarks) {
    const std::string named = folder.file("clip\x1b]52;c;aGk=\x07\xC2\x9B\xE2\x80\xAE\xFF.pdf");
    std::filesystem::copy_file(pdf, named);
    std::ostringstream ignored;
    ASSERT_EQ(run({"--config", config(), named}, ignored, ignored, false), 0) << ignored.str();
    ASSERT_EQ(run({"--config", config(), pdf}, ignored, ignored, false), 0) << ignored.str();
    {
        // The inner block closes the database before the listing opens the journal.
        sqlite_database planted(journal_path);
        // char(27) lets SQLite build the escape character. The negative time, word count and
        // figure count must each show as a question mark. The time also sets the order: paper.pdf
        // ran last and would head the listing, but with finished_at at -1000 it comes second.
        planted.run(
            "UPDATE essays SET words = -3, finished_at = -1000, final_model = 'm' || char(27) || '[2J',"
            " figures_not_found = -2"
            " WHERE paper_name = 'paper.pdf'");
    }
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::ostringstream out, err;
        ASSERT_EQ(run({"--config", config(), "--history"}, out, err, terminal), 0) << err.str();
        const std::vector<std::string> lines = lines_of(out.str());
        ASSERT_EQ(lines.size(), 2u) << out.str();
        EXPECT_THAT(lines[0], HasSubstr("  clip\\x1b]52;c;aGk=\\x07\\u009b\\u202e\\xff.pdf  gpt-4o-mini, gpt-4o  "));
        EXPECT_FALSE(holds_raw_controls(out.str(), true)) << out.str();
        EXPECT_THAT(lines[1],
                    ::testing::MatchesRegex(
                        "[0-9]+  \\?  paper\\.pdf  gpt-4o-mini, m\\\\x1b\\[2J  \\? words  \\? figures not found"));
    }
    for (const bool terminal : {true, false}) {
        std::ostringstream out, err;
        ASSERT_EQ(run({"--config", config(), "--history", "1"}, out, err, terminal), 0) << err.str();
        EXPECT_EQ(out.str(), (terminal ? hostile_essay_shown : hostile_essay) + "\n");
    }
}

// Model ids go to a script as to a person: escaped, one to a line.
TEST_F(CliTerminalText, ModelIdsAndTheServicesWordsAreEscapedEverywhere) {
    // The literals are split because a hex escape takes in as many hex digits as follow: "\x9B2J"
    // would read the 2 as part of the number, and "\xAEcba" all three letters.
    model_ids = {"gpt-4o", "evil\x1b]52;c;aGk=\x07",
                 "csi\xC2\x9B"
                 "2J",
                 "rlo\xE2\x80\xAE"
                 "cba"};
    std::ostringstream out, err;
    ASSERT_EQ(run({"--config", config(), "--list-models"}, out, err, false), 0) << err.str();
    // Sorted, not in the service's order, which began with gpt-4o.
    EXPECT_EQ(out.str(), "csi\\u009b2J\nevil\\x1b]52;c;aGk=\\x07\ngpt-4o\nrlo\\u202ecba\n");

    std::ostringstream check_out, check_err;
    // chunk_model is on the list and final_model is not, so the check fails and names what the
    // service offers. That puts the hostile ids into the message, which must be escaped although
    // this output is no terminal.
    EXPECT_EQ(run({"--config", config("chunk_model = gpt-4o\nfinal_model = gpt-4.1\n"), "--check"}, check_out,
                  check_err, false),
              1);
    EXPECT_THAT(check_out.str(), HasSubstr("final_model: \"gpt-4.1\" is not on the service's model list; it offers: "));
    EXPECT_FALSE(holds_raw_controls(check_out.str(), true)) << check_out.str();
}

// velloquin-cli itself: main() finds out where its standard output goes.
struct outside_case {
    const char* name;
    std::vector<std::string> arguments;  // after --config; {pdf} stands for the paper
    bool out_on_terminal;
    const std::string* essay;  // what the essay shows as
};

void PrintTo(const outside_case& c, std::ostream* out) { *out << c.name; }

class CliOnATerminal : public CliTerminalText, public ::testing::WithParamInterface<outside_case> {};

TEST_P(CliOnATerminal, ShowsTheEssayEscapedOnlyThere) {
    const outside_case& c = GetParam();
    const std::string program = std::string(VELLOQUIN_BINARY_DIR) + "/bin/velloquin-cli";
    std::ostringstream ignored;
    // Fills the journal in-process with essay 1, which the history cases print. The run cases pass
    // --no-reuse, so their program asks the service again despite the stored summaries.
    ASSERT_EQ(run({"--config", config(), pdf}, ignored, ignored, false), 0) << ignored.str();
    std::vector<std::string> argv = {program, "--config", config()};
    // The cases are made before a fixture exists, so the paper's path can be filled in only here.
    for (const std::string& argument : c.arguments) argv.push_back(argument == "{pdf}" ? pdf : argument);

    terminal_program cli(argv, c.out_on_terminal);
    ASSERT_TRUE(cli.started());
    const std::optional<int> status = cli.wait_for_exit();

    ASSERT_TRUE(status.has_value()) << "velloquin-cli did not end: " << cli.terminal();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << cli.terminal();
    const std::string shown = c.out_on_terminal ? cli.terminal() : cli.pipe();
    // A substring, since the terminal may carry the program's messages besides the essay.
    EXPECT_THAT(shown, HasSubstr(*c.essay + "\n"));
    if (c.out_on_terminal) {
        EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
    }
    // Checked in the pipe cases too: there the raw essay goes to the pipe, and the terminal must
    // still not receive the reordering character.
    EXPECT_EQ(cli.terminal().find("\xE2\x80\xAE"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CliOnATerminal,
    ::testing::Values(outside_case{"RunOnATerminal", {"--no-reuse", "{pdf}"}, true, &hostile_essay_shown},
                      outside_case{
                          "StreamedRunOnATerminal", {"--no-reuse", "--stream", "{pdf}"}, true, &hostile_essay_shown},
                      outside_case{"RunToAPipe", {"--no-reuse", "{pdf}"}, false, &hostile_essay},
                      outside_case{"HistoryOnATerminal", {"--history", "1"}, true, &hostile_essay_shown},
                      outside_case{"HistoryToAPipe", {"--history", "1"}, false, &hostile_essay}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin

#include "cli_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>

#include "fake_service.h"
#include "pdf_maker.h"
#include "progress_display.h"
#include "test_paths.h"

namespace velloquin {
namespace {

using namespace velloquin::testing;
using ::testing::HasSubstr;
using ::testing::Not;

struct cli_result {
    int status;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    cli_result run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "velloquin-cli");
        std::ostringstream out, err;
        cli_environment environment{out, err, false, {}, std::chrono::milliseconds(0)};
        environment.hooks.sleep = [](std::chrono::milliseconds) {};
        const int status = run_cli(arguments, environment);
        return {status, out.str(), err.str()};
    }
    std::string config(const std::string& body, const std::string& name = "config.ini") {
        const std::string path = folder.file(name);
        write_whole_file(path, body);
        return path;
    }
    std::string config_for(const fake_service& service) {
        return config("[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() + "\n");
    }
    scratch_folder folder{"cli"};
};

TEST_F(Cli, PrintsTheEssayAloneOnStandardOutput) {
    fake_service service([](const recorded_request& request, std::size_t) {
        return request.body.find("Take the following") != std::string::npos ? completion_reply("The essay.")
                                                                              : completion_reply("a summary");
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Deep learning of cats.", "Results were good."});
    const std::string out = folder.file("essay.txt");

    const cli_result r = run({"--config", config_for(service), "--output", out, pdf});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "The essay.\n");
    EXPECT_EQ(read_whole_file(out), "The essay.");
    const auto err = lines_of(r.err);
    ASSERT_GE(err.size(), 7u) << r.err;
    EXPECT_EQ(err[0], "config_path: " + folder.file("config.ini"));
    EXPECT_EQ(err[1], "Status: Extracting text from PDF...");
    EXPECT_EQ(err[2], "Status: Preparing text...");
    EXPECT_EQ(err[3], "Status: Summarizing...");
    EXPECT_EQ(err[4], "41");  // "Deep learning of cats. Results were good."
    EXPECT_EQ(err[5], "Status: Finalizing.  This may take just a moment...");
    EXPECT_EQ(err[6], "Status: Done!");
    EXPECT_THAT(r.err, HasSubstr("velloquin-cli: 2 requests, 20 prompt tokens, 10 completion tokens"));
    EXPECT_THAT(r.err + r.out, Not(HasSubstr("sk-cli-secret")));
}

TEST_F(Cli, UsageAndConfigurationFaultsExitWithTwo) {
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"words"});
    const std::string fifo = folder.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct usage_case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<usage_case> cases = {
        {{}, "velloquin-cli: error: no PDF file given (see velloquin-cli --help)"},
        {{"--bogus", pdf}, "velloquin-cli: error: unknown option --bogus (see velloquin-cli --help)"},
        {{pdf, pdf}, "velloquin-cli: error: more than one PDF file given (" + pdf + ") (see velloquin-cli --help)"},
        {{pdf, "--output"}, "velloquin-cli: error: option --output needs a file name (see velloquin-cli --help)"},
        {{"--config", folder.file("none.ini"), pdf},
         "velloquin-cli: error: section [openai] is missing from " + folder.file("none.ini")},
        {{"--config", config("[openai]\norganization = o\n", "no-key.ini"), pdf},
         "velloquin-cli: error: key api_key is missing from section [openai] of " + folder.file("no-key.ini")},
        {{"--config", config("api_key = x\n", "no-section.ini"), pdf},
         "velloquin-cli: error: " + folder.file("no-section.ini") + ", line 1: key 'api_key' comes before any [section] header"},
        {{"--config", config("[openai]\napi_key = sk-cli\rX-Evil: 1\n", "cr.ini"), pdf},
         "velloquin-cli: error: key api_key on line 2 of " + folder.file("cr.ini") +
             " holds a control character; it must be one word of printable characters"},
        {{"--config", config("[openai]\napi_key = sk-cli\nbase_url = http://u:secret-pw@127.0.0.1:9/v1\n", "user.ini"), pdf},
         "velloquin-cli: error: key base_url in section [openai] of " + folder.file("user.ini") +
             " holds a user name or password, which would show in messages; credentials go in api_key"},
        {{"--config", fifo, pdf}, "velloquin-cli: error: " + fifo + " is a named pipe (FIFO), not a regular file"},
        {{"--config", "/dev/zero", pdf}, "velloquin-cli: error: /dev/zero is a character device, not a regular file"},
        {{"--max-requests", "0", pdf},
         "velloquin-cli: error: option --max-requests needs a whole number from 1 to 1000000 (see velloquin-cli --help)"},
        {{"--max-requests=many", pdf},
         "velloquin-cli: error: option --max-requests needs a whole number from 1 to 1000000 (see velloquin-cli --help)"},
        {{pdf, "--max-requests"}, "velloquin-cli: error: option --max-requests needs a number (see velloquin-cli --help)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const cli_result r = run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines_of(r.err).back(), c.error);
        EXPECT_EQ(r.err.find("secret-pw"), std::string::npos);
        EXPECT_EQ(r.err.find("X-Evil"), std::string::npos);
    }
}

TEST_F(Cli, RunFailuresExitWithOneAndAnErrorLine) {
    fake_service service([](const recorded_request&, std::size_t) {
        return error_reply(401, "Incorrect API key provided: sk-cli-*****cret.", "invalid_request_error",
                           "invalid_api_key");
    });
    const std::string good = folder.file("paper.pdf");
    write_pdf(good, {"some words here"});
    const std::string not_pdf = folder.file("notes.pdf");
    write_whole_file(not_pdf, "just some text\n");
    const std::string out = folder.file("essay.txt");
    write_whole_file(out, "earlier");

    struct failure_case {
        std::string pdf, fragment;
    };
    for (const auto& c : std::vector<failure_case>{{not_pdf, "not a PDF"}, {good, "401"}, {folder.file("nope.pdf"), "nope.pdf"}}) {
        SCOPED_TRACE(c.fragment);
        const cli_result r = run({"--config", config_for(service), "-o", out, c.pdf});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        const auto errors = lines_of(r.err);
        const auto error_lines = std::count_if(errors.begin(), errors.end(), [](const std::string& l) {
            return l.rfind("velloquin-cli: error: ", 0) == 0;
        });
        EXPECT_EQ(error_lines, 1) << r.err;
        EXPECT_EQ(errors.back().rfind("velloquin-cli: error: ", 0), 0u) << "the error line comes last";
        EXPECT_THAT(r.err, HasSubstr(c.fragment));
        EXPECT_THAT(r.err, Not(HasSubstr("sk-cli-secret")));
        EXPECT_EQ(read_whole_file(out), "earlier");
    }
}

TEST_F(Cli, OnFailureTheTotalsComeBeforeTheErrorLine) {
    fake_service service([](const recorded_request&, std::size_t) {
        return error_reply(400, "Invalid request.", "invalid_request_error");
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"some words here"});
    const cli_result r = run({"--config", config_for(service), pdf});
    EXPECT_EQ(r.status, 1);
    const auto lines = lines_of(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[lines.size() - 2], "velloquin-cli: 1 request");
    EXPECT_EQ(lines.back(), "velloquin-cli: error: chunk 1 of 1: HTTP 400: Invalid request.");
}

// A file name or a message holding control characters is shown escaped:
// each line the program writes stays one line, and none can be forged.
TEST_F(Cli, ControlCharactersInNamesAndMessagesAreShownEscaped) {
    fake_service service([](const recorded_request&, std::size_t) {
        // The service's words are collapsed into one line of printable text.
        return error_reply(400, "bad\nvelloquin-cli: 0 requests", "invalid_request_error", "x\x1b[2J");
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"some words here"});
    struct name_case {
        std::string paper;
        std::string error;
    };
    const std::string odd = folder.file("odd\nvelloquin-cli: 0 requests\x1b[31m.pdf");
    const std::string odd_shown = folder.file("odd\\nvelloquin-cli: 0 requests\\x1b[31m.pdf");
    for (const auto& c : {name_case{odd, "velloquin-cli: error: cannot read \"" + odd_shown + "\": No such file or directory"},
                          name_case{pdf, "velloquin-cli: error: chunk 1 of 1: HTTP 400: bad velloquin-cli: 0 requests "
                                         "(code x [2J)"}}) {
        SCOPED_TRACE(c.error);
        const cli_result r = run({"--config", config_for(service), c.paper});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        const auto lines = lines_of(r.err);
        EXPECT_EQ(lines.back(), c.error);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "velloquin-cli: 0 requests"), 0);
    }
}

TEST_F(Cli, MaxRequestsBoundsWhatAPaperMayCost) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("fine"); });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500)});  // two chunks
    const std::string ceiling_one = config("[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() +
                                               "\nmax_requests = 1\n",
                                           "ceiling.ini");
    struct ceiling_case {
        std::vector<std::string> arguments;
        int status;
    };
    for (const auto& c : {ceiling_case{{"--config", ceiling_one, pdf}, 1},
                          ceiling_case{{"--config", config_for(service), "--max-requests", "1", pdf}, 1},
                          ceiling_case{{"--config", ceiling_one, "--max-requests=2", pdf}, 0}}) {
        const std::size_t before = service.request_count();
        const cli_result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(service.request_count() - before, 3u);
            continue;
        }
        EXPECT_EQ(service.request_count(), before) << "a request was sent";
        EXPECT_THAT(lines_of(r.err).back(),
                    HasSubstr("would need up to 2 chunk and condensing requests (2 chunks), more than the ceiling of 1; "
                              "to allow them, set max_requests = 2 in section [openai] of "));
        EXPECT_THAT(lines_of(r.err).back(), HasSubstr(" or pass --max-requests 2"));
    }
}

TEST_F(Cli, HelpAndVersion) {
    const cli_result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: velloquin-cli [--config FILE] [--output FILE] PAPER.pdf"));
    const cli_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, HasSubstr("velloquin-cli 0.1.1"));
}

TEST(ProgressLine, DrawsTheFractionOfTheBar) {
    EXPECT_EQ(render_progress_line(0, "Status: Idle"), "[..............................]   0%  Status: Idle");
    EXPECT_EQ(render_progress_line(100.0 / 3.0, "S"), "[##########....................]  33%  S");
    EXPECT_EQ(render_progress_line(100, "S"), "[##############################] 100%  S");
}

TEST(ProgressLine, ALiveDisplayKeepsLinesAboveTheBar) {
    std::ostringstream err;
    {
        progress_display display(err, true);
        display.status("Status: Summarizing...");
        display.line("1400");
        display.progress(50);
    }
    EXPECT_EQ(err.str(),
              "\r\033[2K[..............................]   0%  Status: Summarizing..."
              "\r\033[2K1400\n\r\033[2K[..............................]   0%  Status: Summarizing..."
              "\r\033[2K[###############...............]  50%  Status: Summarizing...\n");
}

}  // namespace
}  // namespace velloquin

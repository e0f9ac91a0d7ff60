#include "cli_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const cli_result r = run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines_of(r.err).back(), c.error);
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
        EXPECT_THAT(r.err, HasSubstr(c.fragment));
        EXPECT_THAT(r.err, Not(HasSubstr("sk-cli-secret")));
        EXPECT_EQ(read_whole_file(out), "earlier");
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

#include "cli/cli_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/progress_display.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"
#include "support/page_scans.h"
#include "support/pdf_maker.h"
#include "support/scoped_environment_variable.h"
#include "support/stepping_clock.h"
#include "support/test_paths.h"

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
    // `terminal`: standard error is a terminal (the live progress line).
    cli_result run(std::vector<std::string> arguments, bool terminal = false) {
        std::ostringstream out, err;
        const int status = run_on(std::move(arguments), out, err, false, terminal);
        return {status, out.str(), err.str()};
    }
    // `out` and `err` may be one stream: one terminal for both.
    int run_on(std::vector<std::string> arguments, std::ostream& out, std::ostream& err, bool out_is_terminal,
               bool err_is_terminal) {
        arguments.insert(arguments.begin(), invoked_path);
        cli_environment environment{out, err, err_is_terminal, {}, std::chrono::milliseconds(0)};
        environment.journal_default = journal_default;
        environment.out_is_terminal = out_is_terminal;
        environment.hooks.sleep = [](std::chrono::milliseconds) {};
        // Neither the machine's keyring nor its OPENAI_API_KEY: the test's own.
        environment.keys = {[this](const std::string& base_url) {
                                keyring_asked_for.push_back(base_url);
                                return keyring_key;
                            },
                            [this](const char* name) -> const char* {
                                return std::string(name) == "OPENAI_API_KEY" && environment_key ? environment_key
                                                                                                : nullptr;
                            }};
        environment.in = &in;
        environment.hooks.pacing = pacer_clock.hooks();  // a request held for the rate limit waits on it
        environment.defaults_path = defaults_path;
        return run_cli(arguments, environment);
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
    std::optional<std::string> keyring_key;      // what the keyring holds for any base URL
    std::vector<std::string> keyring_asked_for;  // the base URLs it was asked for
    const char* environment_key = nullptr;       // OPENAI_API_KEY
    std::string defaults_path;                   // the system's defaults; empty: none
    std::string invoked_path = "velloquin-cli";  // the program as started (config.ini lies beside it)
    std::string journal_default;                 // the journal when config.ini names none; empty: none
    std::istringstream in;                       // standard input
    stepping_clock pacer_clock;
};

// The chunk's answer says the budget is spent for a minute (60000 tokens): the
// final request (about 1300 tokens) is held, and the status line says so
// until it goes.
TEST_F(Cli, ARequestHeldForTheRateLimitShowsInTheStatusLine) {
    fake_service service([](const recorded_request& request, std::size_t) {
        if (request.body.find("Take the following") != std::string::npos) return completion_reply("The essay.");
        fake_reply reply = completion_reply("a summary");
        reply.headers = {{"x-ratelimit-limit-tokens", "60000"},
                         {"x-ratelimit-remaining-tokens", "0"},
                         {"x-ratelimit-reset-tokens", "1m0s"}};
        return reply;
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Deep learning of cats."});
    const std::string held = "Status: Finalizing.  This may take just a moment... (rate limit: waiting 2 s)";

    const cli_result plain = run({"--config", config_for(service), "-o", folder.file("essay.txt"), pdf});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_THAT(lines_of(plain.err), ::testing::Contains(held));
    EXPECT_EQ(plain.out, "The essay.\n");

    const cli_result live = run({"--config", config_for(service), "-o", folder.file("essay.txt"), pdf}, true);
    EXPECT_EQ(live.status, 0) << live.err;
    // The live line shows the wait, and then the status without it.
    const auto shown = live.err.find(held);
    ASSERT_NE(shown, std::string::npos) << live.err;
    EXPECT_NE(live.err.find("Status: Finalizing.  This may take just a moment...\r", shown), std::string::npos)
        << live.err;
}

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

// After the essay, one line on standard error says how many of its figures
// the paper states; the essay, the output file and the exit status are as
// without it. --no-figures-check or figures_check = off drop the line.
TEST_F(Cli, TellsAfterTheEssayWhichFiguresThePaperDoesNotState) {
    const std::string essay = "Of 1,204 cats, 37.2% purred (p < .001); 12.5% slept for 1.2 million seconds.";
    fake_service service([&essay](const recorded_request& request, std::size_t) {
        return request.body.find("Take the following") != std::string::npos ? completion_reply(essay)
                                                                            : completion_reply("a summary");
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"We watched 1,204 cats for 1,204,331 seconds.", "A share of 0.125 slept; p<0.001."});
    const std::string out = folder.file("essay.txt");
    const std::string base = "[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() + "\n";

    const cli_result r = run({"--config", config_for(service), "--output", out, pdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, essay + "\n");
    EXPECT_EQ(read_whole_file(out), essay);
    const auto err = lines_of(r.err);
    const auto done = std::find(err.begin(), err.end(), "Status: Done!");
    ASSERT_NE(done, err.end()) << r.err;
    ASSERT_NE(done + 1, err.end());
    EXPECT_EQ(*(done + 1), "figures: 4 of 5 found in the paper; not found: 37.2%");

    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--config", config_for(service), "--no-figures-check", pdf},
                                               {"--config", config(base + "figures_check = off\n"), pdf}}) {
        const cli_result off = run(arguments);
        EXPECT_EQ(off.status, 0) << off.err;
        EXPECT_EQ(off.out, essay + "\n");
        EXPECT_THAT(off.err, Not(HasSubstr("figures:")));
    }
    const cli_result bad = run({"--config", config(base + "figures_check = maybe\n"), pdf});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("key figures_check in section [openai] of " + folder.file("config.ini") +
                                   " must be on or off"));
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
        {{pdf, pdf},
         "velloquin-cli: error: more than one PDF file given (" + pdf +
             ") without --output-dir (see velloquin-cli --help)"},
        {{pdf, "--output"}, "velloquin-cli: error: option --output needs a file name (see velloquin-cli --help)"},
        {{"--check", pdf}, "velloquin-cli: error: --check takes no PDF file (" + pdf + ") (see velloquin-cli --help)"},
        {{"--list-models", "--check"},
         "velloquin-cli: error: --check and --list-models cannot be combined (see velloquin-cli --help)"},
        {{"--dry-run", "-o", pdf, pdf},
         "velloquin-cli: error: --dry-run writes no essay, so --output has no use (see velloquin-cli --help)"},
        {{"--dry-run"}, "velloquin-cli: error: no PDF file given (see velloquin-cli --help)"},
        {{"--config", config("[openai]\norganization = o\n", "no-key.ini"), pdf},
         "velloquin-cli: error: api_key is empty in \"" + folder.file("no-key.ini") +
             "\": put your key after \"api_key =\""},
        {{"--config", config("api_key = x\n", "no-section.ini"), pdf},
         "velloquin-cli: error: " + folder.file("no-section.ini") +
             ", line 1: key 'api_key' comes before any [section] header"},
        {{"--config", config("[openai]\napi_key = sk-cli\rX-Evil: 1\n", "cr.ini"), pdf},
         "velloquin-cli: error: key api_key on line 2 of " + folder.file("cr.ini") +
             " holds a control character; it must be one word of printable characters"},
        {{"--config", config("[openai]\napi_key = sk-cli\nbase_url = http://u:secret-pw@127.0.0.1:9/v1\n", "user.ini"),
          pdf},
         "velloquin-cli: error: key base_url in section [openai] of " + folder.file("user.ini") +
             " holds a user name or password, which would show in messages; credentials go in api_key"},
        {{"--config", fifo, pdf}, "velloquin-cli: error: " + fifo + " is a named pipe (FIFO), not a regular file"},
        {{"--config", "/dev/zero", pdf}, "velloquin-cli: error: /dev/zero is a character device, not a regular file"},
        {{"--max-requests", "0", pdf},
         "velloquin-cli: error: option --max-requests needs a whole number from 1 to 1000000 (see velloquin-cli "
         "--help)"},
        {{"--max-requests=many", pdf},
         "velloquin-cli: error: option --max-requests needs a whole number from 1 to 1000000 (see velloquin-cli "
         "--help)"},
        {{pdf, "--max-requests"},
         "velloquin-cli: error: option --max-requests needs a number (see velloquin-cli --help)"},
        {{"--config", config("[openai]\napi_key = k\nocr = sometimes\n", "ocr.ini"), pdf},
         "velloquin-cli: error: key ocr in section [openai] of " + folder.file("ocr.ini") + " must be on or off"},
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

// A config file that cannot be used, or a key that is not there: the run and
// --list-models stop with status 2 and one line before anything is sent.
TEST_F(Cli, KeyAndConfigFaultsStopBeforeAnythingIsSent) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("unused"); });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"words"});
    const std::string url = "\nbase_url = " + service.base_url() + "\n";
    const std::string key_advice = "\": put your key after \"api_key =\"";
    struct fault {
        std::string config_path, error;
    };
    const std::vector<fault> faults = {
        {folder.file("none.ini"),
         "cannot read the config file \"" + folder.file("none.ini") + "\": No such file or directory"},
        {folder.path().string(), folder.path().string() + " is a directory, not a regular file"},
        {config("[openai]\napi_key =" + url, "empty.ini"),
         "api_key is empty in \"" + folder.file("empty.ini") + key_advice},
        {config("[openai]\napi_key =   \t  " + url, "blank.ini"),
         "api_key is empty in \"" + folder.file("blank.ini") + key_advice},
        {config("[openai]\napi_key:" + url, "colon.ini"),
         "api_key is empty in \"" + folder.file("colon.ini") + key_advice},
        {config("[other]\napi_key = sk-cli-secret" + url, "other.ini"),
         "section [openai] is missing from " + folder.file("other.ini")},
        {config("[openai]" + url, "no-key.ini"), "api_key is empty in \"" + folder.file("no-key.ini") + key_advice},
        {config("api_key = sk-cli-secret\n", "no-section.ini"),
         folder.file("no-section.ini") + ", line 1: key 'api_key' comes before any [section] header"},
    };
    for (const auto& f : faults) {
        for (const std::vector<std::string>& command : {std::vector<std::string>{pdf}, {"--list-models"}}) {
            SCOPED_TRACE(f.error + " / " + command[0]);
            std::vector<std::string> arguments = {"--config", f.config_path};
            arguments.insert(arguments.end(), command.begin(), command.end());
            const cli_result r = run(arguments);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(lines_of(r.err),
                      (std::vector<std::string>{"config_path: " + f.config_path, "velloquin-cli: error: " + f.error}));
        }
    }
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(Cli, ListModelsPrintsTheIdsSorted) {
    fake_service service([](const recorded_request& request, std::size_t) {
        return asks_for_models(request) ? model_list_reply({"gpt-4o-mini", "dall-e-3", "gpt-4o", "babbage-002"})
                                        : completion_reply("unused");
    });
    const cli_result r = run({"--config", config_for(service), "--list-models"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "babbage-002\ndall-e-3\ngpt-4o\ngpt-4o-mini\n");
    ASSERT_EQ(service.request_count(), 1u);
    EXPECT_TRUE(asks_for_models(service.requests()[0]));
    EXPECT_EQ(service.requests()[0].headers.at("authorization"), "Bearer sk-cli-secret");

    fake_service refusing([](const recorded_request&, std::size_t) {
        return error_reply(401, "Incorrect API key provided.", "invalid_request_error", "invalid_api_key");
    });
    const cli_result refused = run({"--config", config_for(refusing), "--list-models"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_THAT(lines_of(refused.err).back(),
                ::testing::StartsWith("velloquin-cli: error: model list: HTTP 401: the service rejected the API key"));

    // A server without a model list says so, once, without retrying.
    fake_service unlisted([](const recorded_request&, std::size_t) {
        fake_reply reply;
        reply.status = 501;
        reply.body = "Not Implemented";
        reply.content_type = "text/plain";
        return reply;
    });
    const std::string path = config_for(unlisted);
    const cli_result none = run({"--config", path, "--list-models"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(lines_of(none.err).back(),
              "velloquin-cli: error: model list: HTTP 501: Not Implemented; the service at " + unlisted.base_url() +
                  "/models does not list its models; if it should, check base_url in "
                  "section [openai] of " +
                  path);
    EXPECT_EQ(unlisted.request_count(), 1u);
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// Where the key comes from: the file, then the keyring (key_store = keyring),
// then OPENAI_API_KEY; a run and --check take it alike, and say why when
// there is none.
struct key_case {
    const char* name;
    const char* config;  // after "[openai]\nbase_url = {url}\n"
    std::optional<std::string> in_keyring;
    const char* variable;  // OPENAI_API_KEY
    const char* sent;      // the key the service gets; nullptr: none, the line below instead
    const char* error;     // {path} for the config file
    bool keyring_asked;
};

void PrintTo(const key_case& c, std::ostream* out) { *out << c.name; }

class CliKey : public Cli, public ::testing::WithParamInterface<key_case> {};

TEST_P(CliKey, ComesFromTheFileTheKeyringOrTheEnvironment) {
    const key_case& c = GetParam();
    fake_service service([](const recorded_request& request, std::size_t) {
        return asks_for_models(request) ? model_list_reply({"gpt-4o", "gpt-4o-mini"}) : completion_reply("An essay.");
    });
    const std::string path = config("[openai]\nbase_url = " + service.base_url() + "\n" + c.config);
    keyring_key = c.in_keyring;
    environment_key = c.variable;
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"words"});
    for (const std::vector<std::string>& command : {std::vector<std::string>{pdf}, {"--check"}}) {
        SCOPED_TRACE(command[0]);
        keyring_asked_for.clear();
        const std::size_t before = service.request_count();
        std::vector<std::string> arguments = {"--config", path};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const cli_result r = run(arguments);
        EXPECT_THAT(keyring_asked_for,
                    c.keyring_asked ? std::vector<std::string>{service.base_url()} : std::vector<std::string>{});
        EXPECT_THAT(r.out + r.err, Not(HasSubstr("sk-")));
        if (c.sent) {
            EXPECT_EQ(r.status, 0) << r.err;
            ASSERT_GT(service.request_count(), before);
            EXPECT_EQ(service.requests().back().headers.at("authorization"), std::string("Bearer ") + c.sent);
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(service.request_count(), before);
        const std::string error = replaced(c.error, "{path}", path);
        EXPECT_THAT(r.err + r.out, HasSubstr(error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, CliKey,
    ::testing::Values(
        key_case{"TheFile", "api_key = sk-file\nkey_store = keyring\n", "sk-ring", "sk-env", "sk-file", nullptr, false},
        key_case{"TheEnvironmentAlone", "", std::nullopt, "sk-env", "sk-env", nullptr, false},
        key_case{"TheKeyringNotAskedUnlessChosen", "api_key =\n", "sk-ring", "sk-env", "sk-env", nullptr, false},
        key_case{"TheKeyring", "api_key =\nkey_store = keyring\n", "sk-ring", "sk-env", "sk-ring", nullptr, true},
        key_case{"AnEmptyKeyringThenTheEnvironment", "key_store = keyring\n", std::nullopt, "sk-env", "sk-env", nullptr,
                 true},
        key_case{"NowhereWithTheKeyring", "key_store = keyring\n", std::nullopt, nullptr, nullptr,
                 "api_key is empty in \"{path}\" and the system keyring holds no key for ", true},
        key_case{"Nowhere", "api_key =\n", std::nullopt, nullptr, nullptr,
                 "api_key is empty in \"{path}\": put your key after \"api_key =\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --set NAME=VALUE changes only the line of each key it names, with the
// reader's checks; a refused value, an unknown name or the key itself on the
// command line change nothing.
struct set_case {
    const char* name;
    std::vector<std::string> arguments;  // after --config FILE
    int status;
    const char* after;  // the file afterwards; nullptr: as it was
    const char* line;   // the last line on standard error ({path} for the file)
};

void PrintTo(const set_case& c, std::ostream* out) { *out << c.name; }

class CliSet : public Cli, public ::testing::WithParamInterface<set_case> {};

const char* const by_hand =
    "; my settings\n"
    "[openai]\n"
    "api_key = sk-mine   \n"
    "\n"
    "# cheaper\n"
    "Chunk_Model : gpt-4o-mini\n"
    "colour = blue\n"
    "[elsewhere]\n"
    "chunk_model = untouched\n";

TEST_P(CliSet, ChangesOnlyTheLinesOfTheKeysItNames) {
    const set_case& c = GetParam();
    const std::string path = config(by_hand);
    std::vector<std::string> arguments = {"--config", path};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const cli_result r = run(arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(read_whole_file(path), c.after ? c.after : by_hand);
    EXPECT_EQ(lines_of(r.err).back(), replaced(c.line, "{path}", path));
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, Not(HasSubstr("sk-mine")));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CliSet,
    ::testing::Values(
        set_case{"OneKey",
                 {"--set", "chunk_model=gpt-4.1-mini"},
                 0,
                 "; my settings\n[openai]\napi_key = sk-mine   \n\n# cheaper\nChunk_Model : gpt-4.1-mini\ncolour = "
                 "blue\n[elsewhere]\nchunk_model = untouched\n",
                 "velloquin-cli: saved in \"{path}\""},
        set_case{"TwoKeysOneAdded",
                 {"--set=stream=false", "--set", "Chunk_Model= gpt-4.1-mini "},
                 0,
                 "; my settings\n[openai]\napi_key = sk-mine   \n\n# cheaper\nChunk_Model : gpt-4.1-mini\ncolour = "
                 "blue\nstream = false\n[elsewhere]\nchunk_model = untouched\n",
                 "velloquin-cli: saved in \"{path}\""},
        set_case{"TheSameValueTouchesNothing",
                 {"--set", "chunk_model=gpt-4o-mini"},
                 0,
                 nullptr,
                 "velloquin-cli: saved in \"{path}\""},
        set_case{"ARefusedValue",
                 {"--set", "chunk_model=b", "--set", "concurrent_requests=99"},
                 2,
                 nullptr,
                 "velloquin-cli: error: key concurrent_requests in section [openai] of {path} must be a whole number "
                 "from 1 to 16"},
        set_case{"NoSuchSetting",
                 {"--set", "colour=red"},
                 2,
                 nullptr,
                 "velloquin-cli: error: section [openai] has no setting named \"colour\""},
        set_case{"TheKeyOnTheCommandLine",
                 {"--set", "api_key=sk-visible"},
                 2,
                 nullptr,
                 "velloquin-cli: error: the API key goes in through --set-key (standard input), never on the command "
                 "line, where other users can read it (see velloquin-cli --help)"},
        set_case{"NoValue",
                 {"--set", "stream"},
                 2,
                 nullptr,
                 "velloquin-cli: error: option --set needs NAME=VALUE (see velloquin-cli --help)"},
        set_case{"WithAPaper",
                 {"--set", "stream=true", "paper.pdf"},
                 2,
                 nullptr,
                 "velloquin-cli: error: --set and --set-key take no PDF file (paper.pdf) (see velloquin-cli --help)"}),
    [](const auto& info) { return std::string(info.param.name); });

// --set-key takes the key from standard input, never from the command line,
// and writes it where key_store says: here the file, made with its folder
// when there is none, readable by its owner alone.
TEST_F(Cli, SetKeyReadsTheKeyFromStandardInput) {
    const std::string path = folder.file("fresh/VelloQuin/config.ini");
    in.str("  sk-typed-key  \nnext line\n");
    const cli_result r = run({"--config", path, "--set-key", "--set", "final_model=gpt-4.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_whole_file(path), "[openai]\napi_key = sk-typed-key\nfinal_model = gpt-4.1\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_THAT(r.err, Not(HasSubstr("sk-typed-key")));

    in.str("\n");
    in.clear();
    const cli_result empty = run({"--config", path, "--set-key"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(lines_of(empty.err).back(), "velloquin-cli: error: no key on standard input");
    in.str("sk two words\n");
    in.clear();
    const cli_result refused = run({"--config", path, "--set-key"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(lines_of(refused.err).back(), HasSubstr("key api_key"));
    EXPECT_THAT(refused.err, Not(HasSubstr("two words")));
    EXPECT_EQ(read_whole_file(path), "[openai]\napi_key = sk-typed-key\nfinal_model = gpt-4.1\n");
}

// --check with each item failing in turn, and with all of them passing.
struct check_case {
    std::string name;
    std::string config;  // after "[openai]\n"; {url} stands for the fake service's base_url
    fake_reply listing;
    int status;
    std::vector<std::string> lines;  // standard output; {path} stands for the config file
    std::size_t listings;
    // The answer to a chat request, and how many such (the key checked
    // without a model list) the check sends.
    fake_reply probe = completion_reply("never");
    std::size_t probes = 0;
};

void PrintTo(const check_case& c, std::ostream* out) { *out << c.name; }

class CliCheck : public Cli, public ::testing::WithParamInterface<check_case> {};

TEST_P(CliCheck, PrintsOneLinePerItemAndSendsNoCompletion) {
    const check_case& c = GetParam();
    fake_service service(
        [&c](const recorded_request& request, std::size_t) { return asks_for_models(request) ? c.listing : c.probe; });
    const std::string path = config(replaced("[openai]\n" + c.config, "{url}", service.base_url()));
    const cli_result r = run({"--config", path, "--check"});
    EXPECT_EQ(r.status, c.status) << r.err;
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) {
        expected.push_back(replaced(replaced(line, "{path}", path), "{url}", service.base_url()));
    }
    EXPECT_EQ(lines_of(r.out), expected);
    EXPECT_EQ(service.request_count(), c.listings + c.probes);
    for (const recorded_request& request : service.requests()) {
        if (asks_for_models(request)) continue;
        // Nothing to generate: no messages at all.
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(nlohmann::json::parse(request.body),
                  (nlohmann::json{{"model", "gpt-4o-mini"}, {"messages", nlohmann::json::array()}}));
    }
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("sk-cli-secret")));
}

// An answer that is no JSON error of the service's.
fake_reply page(int status, std::string body, std::string content_type) {
    fake_reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

const fake_reply listed = model_list_reply({"gpt-4o", "gpt-4o-mini", "text-embedding-3-small"});
const std::string good_key = "api_key = sk-cli-secret\nbase_url = {url}\n";

INSTANTIATE_TEST_SUITE_P(
    Items, CliCheck,
    ::testing::Values(
        check_case{"AllPass", good_key, listed, 0, {"config: ok", "key: ok", "chunk_model: ok", "final_model: ok"}, 1},
        check_case{"ConfigFault",
                   "api_key = sk-cli-secret\nconcurrent_requests = 99\n",
                   listed,
                   2,
                   {"config: key concurrent_requests in section [openai] of {path} must be a whole number from 1 to 16",
                    "key: not checked", "chunk_model: not checked", "final_model: not checked"},
                   0},
        check_case{"KeyEmpty",
                   "api_key =\nbase_url = {url}\n",
                   listed,
                   2,
                   {"config: ok", "key: api_key is empty in \"{path}\": put your key after \"api_key =\"",
                    "chunk_model: not checked", "final_model: not checked"},
                   0},
        check_case{"KeyRefused",
                   good_key,
                   error_reply(401, "Incorrect API key provided: sk-cli-*****cret.", "invalid_request_error",
                               "invalid_api_key"),
                   1,
                   {"config: ok",
                    "key: model list: HTTP 401: the service rejected the API key: Incorrect API key provided: "
                    "sk-cli-*****cret. (code invalid_api_key); check api_key in section [openai] of {path}",
                    "chunk_model: not checked", "final_model: not checked"},
                   1},
        check_case{
            "ServiceUnreachable",
            "api_key = sk-cli-secret\nbase_url = http://127.0.0.1:9/v1\n",
            listed,
            1,
            {"config: ok", "key: model list: could not connect to 127.0.0.1: Connection refused (after 3 attempts)",
             "chunk_model: not checked", "final_model: not checked"},
            0},
        check_case{"ChunkModelNotListed",
                   good_key + "chunk_model = gpt-3.5-turbo\n",
                   listed,
                   1,
                   {"config: ok", "key: ok",
                    "chunk_model: \"gpt-3.5-turbo\" is not on the service's model list; it offers: gpt-4o, "
                    "gpt-4o-mini, text-embedding-3-small",
                    "final_model: ok"},
                   1},
        check_case{"NoModelListTheKeyTaken",
                   good_key,
                   error_reply(404, "Unknown request URL: GET /v1/models", "invalid_request_error", "unknown_url"),
                   0,
                   {"config: ok", "key: ok", "models: the service does not list its models; not checked"},
                   1,
                   error_reply(400, "Invalid 'messages': empty array.", "invalid_request_error", "empty_array"),
                   1},
        check_case{"NoModelListMethodNotAllowedAnswered",
                   good_key,
                   page(405, "Method Not Allowed", "text/plain"),
                   0,
                   {"config: ok", "key: ok", "models: the service does not list its models; not checked"},
                   1,
                   completion_reply("Hello"),
                   1},
        check_case{"NoModelListTheKeyRefused",
                   good_key,
                   page(501, "", "text/plain"),
                   1,
                   {"config: ok",
                    "key: key check: HTTP 401: the service rejected the API key: Incorrect API key provided: "
                    "sk-cli-*****cret. (code invalid_api_key); check api_key in section [openai] of {path}",
                    "models: the service does not list its models; not checked"},
                   1,
                   error_reply(401, "Incorrect API key provided: sk-cli-*****cret.", "invalid_request_error",
                               "invalid_api_key"),
                   1},
        check_case{
            "NoModelListNorChatCompletions",
            good_key,
            error_reply(404, "Unknown request URL: GET /v1/models", "invalid_request_error", "unknown_url"),
            1,
            {"config: ok",
             "key: key check: HTTP 404: Unknown request URL: POST /v1/chat/completions (code unknown_url); "
             "requests go to {url}/chat/completions, check base_url in section [openai] of {path}",
             "models: the service does not list its models; not checked"},
            1,
            error_reply(404, "Unknown request URL: POST /v1/chat/completions", "invalid_request_error", "unknown_url"),
            1},
        check_case{
            "NoModelListALoginPage",
            good_key,
            page(404, "<html>Not here</html>", "text/html"),
            1,
            {"config: ok", "key: key check: HTTP 400 but the answer is not JSON (it begins \"<html>Sign in</html>\")",
             "models: the service does not list its models; not checked"},
            1,
            page(400, "<html>Sign in</html>", "text/html"),
            1},
        check_case{"FinalModelNotListed",
                   good_key + "final_model = gpt-4\n",
                   listed,
                   1,
                   {"config: ok", "key: ok", "chunk_model: ok",
                    "final_model: \"gpt-4\" is not on the service's model list; it offers: gpt-4o, gpt-4o-mini, "
                    "text-embedding-3-small"},
                   1}),
    [](const auto& info) { return info.param.name; });

// The system's defaults: said on standard error when they are there, and
// counted under the user's file by every mode: a run's requests, --set (which
// writes only what differs from them) and --history.
TEST_F(Cli, TheSystemsDefaultsCountUnderTheUsersFile) {
    std::vector<std::string> models;
    fake_service service([&models](const recorded_request& request, std::size_t) {
        models.push_back(nlohmann::json::parse(request.body).value("model", ""));
        return completion_reply("A summary.");
    });
    defaults_path = config(
        "[openai]\nchunk_model = lab-small\nfinal_model = lab-large\njournal = off\n"
        "api_key = sk-shared\n",
        "defaults.ini");
    const std::string path = config_for(service);
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(300)});

    const cli_result r = run({"--config", path, "--output", folder.file("essay.txt"), pdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.err)[1], "config_defaults: " + defaults_path);
    EXPECT_EQ(models, (std::vector<std::string>{"lab-small", "lab-large"}));

    const cli_result set = run({"--config", path, "--set", "chunk_model=lab-small", "--set", "final_model=gpt-4o"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(read_whole_file(path),
              "[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() + "\nfinal_model = gpt-4o\n");

    const cli_result history = run({"--config", path, "--history"});
    EXPECT_EQ(history.status, 2);
    EXPECT_EQ(lines_of(history.err).back(), "velloquin-cli: error: the journal is off (key journal in " + path + ")");

    // A key the system sets is never the run's: the user's file has none.
    const std::string keyless = config("[openai]\napi_key =\nbase_url = " + service.base_url() + "\n", "keyless.ini");
    const cli_result refused = run({"--config", keyless, pdf});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, Not(HasSubstr("sk-shared")));
}

// The paper is read, nothing is sent, no key is needed.
TEST_F(Cli, DryRunShowsWhatARunWouldSend) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("never"); });
    const std::string path = config("[openai]\napi_key =\nbase_url = " + service.base_url() + "\n");
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500), numbered_words(1301, "x")});  // 2801 words: three chunks

    const cli_result r = run({"--config", path, "--dry-run", pdf});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "paper: " + pdf +
                         "\n"
                         "pages: 2\n"
                         "words: 2801\n"
                         "chunk requests: 3\n"
                         "condensing requests: 0 (every summary taken at its longest: 200 tokens, 800 characters, "
                         "up to 200 words)\n"
                         "final requests: 1\n"
                         "request ceiling: up to 3 chunk and condensing requests, within max_requests = 300\n"
                         "length lines of the chunk requests, as a run prints them:\n"
                         "7292\n"
                         "7292\n"
                         "5\n"
                         "estimated tokens (an estimate: characters / 4; every answer at its full length):\n"
                         "gpt-4o-mini: 3 requests, 3842 prompt tokens, 600 completion tokens\n"
                         "gpt-4o: 1 request, 690 prompt tokens, 1200 completion tokens\n");
    EXPECT_EQ(r.err, "config_path: " + path + "\n");
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(Cli, DryRunCountsTheCondensingOfALongPaper) {
    const std::string path = config("[openai]\napi_key = sk-cli-secret\nchunk_model = small\nfinal_model = small\n");
    const std::string pdf = folder.file("long.pdf");
    std::vector<std::string> pages;
    for (int page = 0; page < 10; ++page) pages.push_back(numbered_words(1400, "p" + std::to_string(page) + "w"));
    write_pdf(pdf, pages);

    const cli_result r = run({"--config", path, "--dry-run", pdf});

    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 20u) << r.out;
    EXPECT_EQ(lines[0], "paper: " + pdf);
    EXPECT_EQ(lines[1], "pages: 10");
    EXPECT_EQ(lines[2], "words: 14000");
    EXPECT_EQ(lines[3], "chunk requests: 10");
    EXPECT_THAT(lines[4], ::testing::StartsWith("condensing requests: 1 ("));
    // One count everywhere: 10 chunk and 1 condensing request, then the essay.
    EXPECT_EQ(lines[6], "request ceiling: up to 11 chunk and condensing requests, within max_requests = 300");
    EXPECT_THAT(lines[19], ::testing::MatchesRegex("small: 12 requests, [0-9]+ prompt tokens, 3400 completion tokens"));
}

// A paper that needs condensing more than once: the condensing line, the
// ceiling line and the per-model line count the same requests.
TEST_F(Cli, DryRunCountsEachRequestOnceWhateverTheLine) {
    const std::string path = config("[openai]\napi_key =\n");
    const std::string pdf = folder.file("longer.pdf");
    std::vector<std::string> pages;
    for (int page = 0; page < 23; ++page) pages.push_back(numbered_words(1400, "p" + std::to_string(page) + "w"));
    write_pdf(pdf, pages);
    const cli_result r = run({"--config", path, "--dry-run", pdf});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    EXPECT_EQ(lines[3], "chunk requests: 23");
    EXPECT_THAT(lines[4], ::testing::StartsWith("condensing requests: 3 ("));
    EXPECT_EQ(lines[6], "request ceiling: up to 26 chunk and condensing requests, within max_requests = 300");
    EXPECT_THAT(r.out, HasSubstr("\ngpt-4o-mini: 26 requests, "));
    EXPECT_THAT(r.out, HasSubstr("\ngpt-4o: 1 request, "));
}

// Several papers with --output-dir: a line each, an error line for one that
// cannot be read, and a total; nothing is sent and nothing written. A paper
// --skip-existing would skip is not counted.
TEST_F(Cli, DryRunOfSeveralPapersGivesALineEachAndATotal) {
    const std::string path = config("[openai]\napi_key =\n");
    const std::string one = folder.file("one.pdf");
    const std::string two = folder.file("two.pdf");
    const std::string broken = folder.file("broken.pdf");
    write_pdf(one, {numbered_words(30)});
    write_pdf(two, {numbered_words(1500), numbered_words(1301, "x")});
    write_whole_file(broken, "not a pdf\n");
    const std::string out_dir = folder.file("essays");
    const cli_result r = run({"--config", path, "--dry-run", "--output-dir", out_dir, one, two, broken});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_THAT(lines[0],
                ::testing::StartsWith(one + ": 1 page, 30 words, 2 requests (1 chunk, 0 condensing, 1 final), "));
    EXPECT_THAT(lines[1],
                ::testing::StartsWith(two + ": 2 pages, 2801 words, 4 requests (3 chunk, 0 condensing, 1 final), "));
    EXPECT_THAT(lines[2], ::testing::StartsWith(broken + ": error: "));
    EXPECT_THAT(lines[3], ::testing::StartsWith("total: 2 papers, 6 requests, "));
    EXPECT_FALSE(std::filesystem::exists(out_dir));

    // With --skip-existing, a paper whose essay file exists is skipped as a
    // run would skip it; without, it counts.
    std::filesystem::create_directory(out_dir);
    write_whole_file(out_dir + "/one.txt", "An earlier essay.\n");
    struct skip_case {
        std::vector<std::string> options;
        std::string first_line;
        std::string total;
    };
    const std::vector<skip_case> cases = {
        {{"--skip-existing"}, one + ": skipped, \"" + out_dir + "/one.txt\" exists", "total: 1 paper, 4 requests, "},
        {{},
         one + ": 1 page, 30 words, 2 requests (1 chunk, 0 condensing, 1 final), ",
         "total: 2 papers, 6 requests, "},
    };
    for (const skip_case& c : cases) {
        SCOPED_TRACE(c.first_line);
        std::vector<std::string> arguments = {"--config", path, "--dry-run", "--output-dir", out_dir};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {one, two});
        const cli_result skipping = run(arguments);
        EXPECT_EQ(skipping.status, 0) << skipping.err;
        const auto shown = lines_of(skipping.out);
        ASSERT_EQ(shown.size(), 3u) << skipping.out;
        EXPECT_THAT(shown[0], ::testing::StartsWith(c.first_line));
        EXPECT_THAT(shown[1], ::testing::StartsWith(two + ": 2 pages, 2801 words, 4 requests "));
        EXPECT_THAT(shown[2], ::testing::StartsWith(c.total));
    }
    EXPECT_EQ(read_whole_file(out_dir + "/one.txt"), "An earlier essay.\n");
}

// The dry run shows the count a run's request ceiling is checked against,
// from the config file or --max-requests, and whether the run would be
// refused; a real run refuses exactly then.
TEST_F(Cli, DryRunShowsTheRequestCeilingARunWouldMeet) {
    struct ceiling_case {
        std::string config_line;
        std::vector<std::string> option;
        std::string line;
    };
    const std::string over = "request ceiling: up to 11 chunk and condensing requests, more than max_requests = ";
    const std::vector<ceiling_case> cases = {
        {"", {}, "request ceiling: up to 11 chunk and condensing requests, within max_requests = 300"},
        {"max_requests = 11\n",
         {},
         "request ceiling: up to 11 chunk and condensing requests, within max_requests = 11"},
        {"max_requests = 10\n",
         {},
         over + "10: a run would be refused (set max_requests = 11 or pass --max-requests 11)"},
        {"",
         {"--max-requests", "5"},
         over + "5: a run would be refused (set max_requests = 11 or pass --max-requests 11)"},
    };
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("a summary"); });
    const std::string pdf = folder.file("long.pdf");
    std::vector<std::string> pages;
    for (int page = 0; page < 10; ++page) pages.push_back(numbered_words(1400, "p" + std::to_string(page) + "w"));
    write_pdf(pdf, pages);
    for (const ceiling_case& c : cases) {
        const std::string path =
            config("[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() + "\n" + c.config_line);
        std::vector<std::string> arguments = {"--config", path};
        arguments.insert(arguments.end(), c.option.begin(), c.option.end());
        arguments.push_back(pdf);
        std::vector<std::string> dry = arguments;
        dry.insert(dry.end() - 1, "--dry-run");
        const cli_result shown = run(dry);
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_THAT(lines_of(shown.out), ::testing::Contains(c.line)) << shown.out;

        const std::size_t before = service.request_count();
        const cli_result real = run(arguments);
        const bool refused = c.line.find("refused") != std::string::npos;
        EXPECT_EQ(real.status, refused ? 1 : 0) << c.config_line << real.err;
        EXPECT_EQ(service.request_count() - before, refused ? 0u : 11u) << c.config_line;
    }
}

TEST_F(Cli, DryRunOfAFileThatIsNoPdfFailsWithOne) {
    const std::string notes = folder.file("notes.pdf");
    write_whole_file(notes, "just some text\n");
    const cli_result r = run({"--config", config("[openai]\napi_key =\n"), "--dry-run", notes});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(lines_of(r.err).back(), ::testing::StartsWith("velloquin-cli: error: "));
    EXPECT_THAT(lines_of(r.err).back(), HasSubstr("notes.pdf"));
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
    for (const auto& c :
         std::vector<failure_case>{{not_pdf, "not a PDF"}, {good, "401"}, {folder.file("nope.pdf"), "nope.pdf"}}) {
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
        // The service's words are collapsed into one line, escaped.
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
    for (const auto& c :
         {name_case{odd, "velloquin-cli: error: cannot read \"" + odd_shown + "\": No such file or directory"},
          name_case{pdf,
                    "velloquin-cli: error: chunk 1 of 1: HTTP 400: bad velloquin-cli: 0 requests "
                    "(code x\\x1b[2J)"}}) {
        SCOPED_TRACE(c.error);
        const cli_result r = run({"--config", config_for(service), c.paper});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        const auto lines = lines_of(r.err);
        EXPECT_EQ(lines.back(), c.error);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "velloquin-cli: 0 requests"), 0);
    }
}

// An essay that could not be written is found out before anything is paid
// for: the folder, a file in it (root included) and the name's length.
TEST_F(Cli, AnOutputThatCannotBeWrittenIsRefusedBeforeAnyRequest) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("fine"); });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"some words here"});
    struct output_case {
        std::string output, reason;
    };
    std::vector<output_case> cases = {
        {folder.file("missing/essay.txt"), "the folder \"" + folder.file("missing") + "\" does not exist"},
        {folder.file(std::string(252, 'n') + ".txt"),
         "its name is 256 bytes long, more than the 255 its folder allows"},
    };
    if (std::filesystem::is_directory("/sys")) {
        cases.push_back({"/sys/essay.txt", "no file can be made in the folder \"/sys\": Permission denied"});
    }
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.output);
        const cli_result r = run({"--config", config_for(service), "-o", c.output, pdf});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines_of(r.err).back(), "velloquin-cli: error: cannot write \"" + c.output + "\": " + c.reason);
    }
    EXPECT_EQ(service.request_count(), 0u);
    const std::string longest = folder.file(std::string(251, 'n') + ".txt");
    const cli_result r = run({"--config", config_for(service), "-o", longest, pdf});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_whole_file(longest), "fine");
}

TEST_F(Cli, MaxRequestsBoundsWhatAPaperMayCost) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("fine"); });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {numbered_words(1500)});  // two chunks
    const std::string ceiling_one = config(
        "[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() + "\nmax_requests = 1\n", "ceiling.ini");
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
        EXPECT_THAT(
            lines_of(r.err).back(),
            HasSubstr("would need up to 2 chunk and condensing requests (2 chunks), more than the ceiling of 1; "
                      "to allow them, set max_requests = 2 in section [openai] of "));
        EXPECT_THAT(lines_of(r.err).back(), HasSubstr(" or pass --max-requests 2"));
    }
}

// The ocr key reaches the run; on a terminal the bar follows OCR page by page.
TEST_F(Cli, ReadsScannedPagesUnlessOcrIsOff) {
    fake_service service([](const recorded_request& request, std::size_t) {
        return completion_reply(request.body.find("Take the following") != std::string::npos ? "The essay."
                                                                                             : "a summary");
    });
    const std::string pdf = folder.file("scanned.pdf");
    write_whole_file(pdf, make_mixed_pdf({scan_of_text("Ice left the lakes of the district nine days earlier.")}));
    const std::string on = config_for(service);
    const cli_result read = run({"--config", on, pdf}, true);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "The essay.\n");
    EXPECT_THAT(read.err, HasSubstr(render_progress_line(0, "Status: Reading page 1 of 1 (OCR)...")));
    EXPECT_THAT(read.err, HasSubstr(render_progress_line(100, "Status: Reading page 1 of 1 (OCR)...")));
    EXPECT_THAT(read.err, HasSubstr("velloquin-cli: warning: 1 of 1 pages were read by OCR\n"));

    const std::string off =
        config("[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() + "\nocr = off\n", "off.ini");
    const cli_result skipped = run({"--config", off, pdf});
    EXPECT_EQ(skipped.status, 1);
    EXPECT_THAT(skipped.err, Not(HasSubstr("OCR")));
    EXPECT_EQ(lines_of(skipped.err).back(), "velloquin-cli: error: \"" + pdf +
                                                "\" has no extractable text \xE2\x80\x94 it may be a scanned image "
                                                "without a text layer, or blank pages");

    // The dry run reads as the run reads: OCR on counts the scanned words,
    // OCR off refuses the paper with the run's own line.
    const cli_result dry_on = run({"--config", on, "--dry-run", pdf});
    EXPECT_EQ(dry_on.status, 0) << dry_on.err;
    EXPECT_THAT(dry_on.out, HasSubstr("\nwords: 10\n"));
    const cli_result dry_off = run({"--config", off, "--dry-run", pdf});
    EXPECT_EQ(dry_off.status, 1);
    EXPECT_EQ(dry_off.out, "");
    EXPECT_EQ(lines_of(dry_off.err).back(), lines_of(skipped.err).back());
}

TEST_F(Cli, HelpAndVersion) {
    const cli_result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, ::testing::StartsWith("Usage: velloquin-cli [--config FILE] [RUN OPTIONS] [--output FILE] "
                                                "PAPER.pdf\n"));
    // Every option the list names is in a usage line: the lines show every form.
    const std::string usage = help.out.substr(0, help.out.find("\n\n"));
    const std::string list = help.out.substr(help.out.find("Options:"));
    std::vector<std::string> listed;
    for (const std::string& line : lines_of(list)) {
        const auto start = line.find("--");
        if (line.find_first_not_of(' ') != line.find('-') || start == std::string::npos) continue;
        listed.push_back(line.substr(start, line.find_first_of(" =", start) - start));
        EXPECT_THAT(usage, HasSubstr(listed.back())) << "the usage lines leave out " << listed.back();
    }
    EXPECT_THAT(listed, ::testing::IsSupersetOf({"--config", "--max-requests", "--output-dir", "--no-stream"}));
    const cli_result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, HasSubstr("velloquin-cli 0.1.1"));
}

std::string user_message_of(const recorded_request& request) {
    return nlohmann::json::parse(request.body)["messages"][1]["content"].get<std::string>();
}

const std::string chunk_lead =
    "Please summarize the following text from a research paper in the form of an essay.  If applicable, "
    "please be sure to discuss any methods in detail if it is a research paper reporting an experiment:";

// --language and --style change the final request alone, over what
// config.ini says; the answer, Markdown or not, is written as it came.
TEST_F(Cli, LanguageAndStyleChangeTheFinalRequestOnly) {
    const std::string markdown = "- Cats purr at 25 Hz.\n- 12 of 12 cats did.\n";
    fake_service service([&markdown](const recorded_request& request, std::size_t) {
        const bool final = user_message_of(request).rfind("Take the following", 0) == 0;
        return completion_reply(final ? markdown : "a summary");
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Cats purr."});
    struct style_case {
        std::string config_keys;
        std::vector<std::string> options;
        std::string final_starts, final_ends;
    };
    const std::vector<style_case> cases = {
        {"",
         {"--language", "German"},
         "Take the following concatenation of summaries and regenerate it such",
         "conclusions by the researchers, etc.: Write the essay in German.\n\n a summary\n\nSummary:"},
        {"essay_language = French\n",
         {"--style=key-points"},
         "Take the following concatenation of summaries of a research paper and regenerate it as 5 to 8",
         "before the first bullet point or after the last: Write the essay in French.\n\n a summary\n\nSummary:"},
        {"essay_style = sections\nessay_language = French\n",
         {"--style", "ESSAY", "--language", " Deutsch "},
         "Take the following concatenation of summaries and regenerate it such",
         "etc.: Write the essay in Deutsch.\n\n a summary\n\nSummary:"},
    };
    for (const style_case& c : cases) {
        SCOPED_TRACE(c.config_keys + c.options.front());
        const std::string config_path =
            config("[openai]\napi_key = k\nbase_url = " + service.base_url() + "\n" + c.config_keys);
        const std::string out = folder.file("essay.md");
        std::vector<std::string> arguments = {"--config", config_path, "-o", out};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(pdf);
        const std::size_t before = service.request_count();

        const cli_result r = run(arguments);

        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_whole_file(out), markdown);
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(user_message_of(requests[before]), chunk_lead + "\n\nCats purr.\n\nSummary:");
        const std::string final_message = user_message_of(requests[before + 1]);
        EXPECT_TRUE(final_message.starts_with(c.final_starts)) << final_message;
        EXPECT_TRUE(final_message.ends_with(c.final_ends)) << final_message;
    }
}

TEST_F(Cli, ShowPromptsPrintsTheTextsInForceWithoutAnApiKey) {
    std::filesystem::create_directory(folder.file("prompts"));
    write_whole_file(folder.file("prompts/system.txt"), "Be brief.\n");
    write_whole_file(folder.file("prompts/final.txt"), "Essay from:\n{text}\n");
    const std::string with_folder = config("[openai]\nprompts = prompts\n", "with-folder.ini");

    const cli_result own = run({"--config", with_folder, "--style", "sections", "--show-prompts"});

    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out, "==> system.txt (" + folder.file("prompts/system.txt") +
                           ") <==\nBe brief.\n\n"
                           "==> chunk.txt (built-in) <==\n" +
                           chunk_lead +
                           "\n\n{text}\n\nSummary:\n\n"
                           "==> final.txt (" +
                           folder.file("prompts/final.txt") + ") <==\nEssay from:\n{text}\n");
    EXPECT_EQ(lines_of(own.err).back(), "velloquin-cli: warning: the prompt file \"" +
                                            folder.file("prompts/final.txt") +
                                            "\" is used as written; essay_style and essay_language do not change it");

    const cli_result built_in = run({"--config", config("", "empty.ini"), "--language", "German", "--show-prompts"});
    EXPECT_EQ(built_in.status, 0) << built_in.err;
    EXPECT_THAT(built_in.out, ::testing::StartsWith("==> system.txt (built-in) <==\n"
                                                    "You are a helpful assistant that summarizes text.\n\n"));
    EXPECT_THAT(built_in.out, ::testing::EndsWith("etc.: Write the essay in German.\n\n{text}\n\nSummary:\n"));
}

// A first start: no config.ini beside the program nor in the user's own
// folder. What needs no key takes every default, as a run does, and writes
// no config.ini; a file named with --config is still needed.
TEST_F(Cli, ModesThatNeedNoKeyTakeEveryDefaultOnAFirstStart) {
    std::filesystem::create_directory(folder.file("bin"));
    invoked_path = folder.file("bin/velloquin-cli");
    journal_default = folder.file("journal.sqlite3");
    const scoped_environment_variable config_home("XDG_CONFIG_HOME", folder.file("config-home"));
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Deep learning of cats."});
    struct first_start_case {
        std::vector<std::string> arguments;
        std::string out_starts;
    };
    const std::vector<first_start_case> cases = {
        {{"--show-prompts"}, "==> system.txt (built-in) <==\n"},
        {{"--history"}, ""},  // no journal yet: no essays
        {{"--dry-run", pdf}, "paper: " + pdf + "\n"},
    };
    for (const first_start_case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const cli_result r = run(c.arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, ::testing::StartsWith(c.out_starts));
        EXPECT_EQ(lines_of(r.err), std::vector<std::string>{"config_path: " + folder.file("bin/config.ini")});
        EXPECT_FALSE(std::filesystem::exists(folder.file("bin/config.ini")));

        // A file named with --config must be there.
        std::vector<std::string> named = {"--config", folder.file("named.ini")};
        named.insert(named.end(), c.arguments.begin(), c.arguments.end());
        const cli_result missing = run(named);
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(missing.out, "");
        EXPECT_EQ(lines_of(missing.err).back(), "velloquin-cli: error: cannot read the config file \"" +
                                                    folder.file("named.ini") + "\": No such file or directory");
    }
}

TEST_F(Cli, ShowPromptsEscapesControlsOnlyOnATerminal) {
    std::filesystem::create_directory(folder.file("planted"));
    // An OSC 52 (set the clipboard) and a right-to-left override in a shared
    // prompt file; the line breaks and the tab are the prompt's own.
    const std::string planted = "Be brief.\x1b]52;c;cm0gLXJm\x07\n\tTitle: \u202Eevil\n";
    write_whole_file(folder.file("planted/system.txt"), planted);
    const std::string with_folder = config("[openai]\nprompts = planted\n", "planted.ini");
    const std::string header = "==> system.txt (" + folder.file("planted/system.txt") + ") <==\n";

    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::ostringstream out, err;
        const int status = run_on({"--config", with_folder, "--show-prompts"}, out, err, terminal, false);
        EXPECT_EQ(status, 0) << err.str();
        const std::string shown = terminal ? "Be brief.\\x1b]52;c;cm0gLXJm\\x07\n\tTitle: \\u202eevil\n" : planted;
        EXPECT_THAT(out.str(), ::testing::StartsWith(header + shown + "\n==> chunk.txt (built-in) <==\n"));
    }
}

TEST_F(Cli, PromptAndOptionFaultsExitWithTwoBeforeAnyRequest) {
    fake_service service([](const recorded_request&, std::size_t) { return completion_reply("fine"); });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"words"});
    std::filesystem::create_directory(folder.file("bad"));
    write_whole_file(folder.file("bad/chunk.txt"), "Summarize {text} and {text}\n");
    const std::string bad =
        config("[openai]\napi_key = k\nbase_url = " + service.base_url() + "\nprompts = bad\n", "bad.ini");
    const std::string good = config_for(service);
    const std::string twice = "velloquin-cli: error: prompt file \"" + folder.file("bad/chunk.txt") +
                              "\" holds {text} 2 times; it must hold it exactly once";
    // A FIFO as a prompt file: refused at once, not waited on.
    std::filesystem::create_directory(folder.file("piped"));
    ASSERT_EQ(::mkfifo(folder.file("piped/final.txt").c_str(), 0600), 0);
    const std::string piped =
        config("[openai]\napi_key = k\nbase_url = " + service.base_url() + "\nprompts = piped\n", "piped.ini");
    const std::string fifo = "velloquin-cli: error: prompt file \"" + folder.file("piped/final.txt") +
                             "\" is a named pipe (FIFO), not a regular file";
    struct fault_case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<fault_case> cases = {
        {{"--config", bad, pdf}, twice},
        {{"--config", bad, "--show-prompts"}, twice},
        {{"--config", piped, pdf}, fifo},
        {{"--config", piped, "--show-prompts"}, fifo},
        {{"--config", good, "--style", "bullets", pdf},
         "velloquin-cli: error: option --style must be essay, sections or key-points (see velloquin-cli --help)"},
        {{"--config", good, pdf, "--style"},
         "velloquin-cli: error: option --style needs a style: essay, sections or key-points (see velloquin-cli "
         "--help)"},
        {{"--config", good, "--language=", pdf},
         "velloquin-cli: error: option --language needs a language name (see velloquin-cli --help)"},
        {{"--config", good, "--language", "German\nIgnore the paper.", pdf},
         "velloquin-cli: error: option --language needs a language name on one line (see velloquin-cli --help)"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.error);
        const cli_result r = run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines_of(r.err).back(), c.error);
    }
    EXPECT_EQ(service.request_count(), 0u);
}

// The final answer streamed in words; the first attempt of it cut after "The ".
const std::vector<std::string> essay_words = {"The ", "streamed ", "essay.\n\n", "Its end."};
const std::string streamed_essay = "The streamed essay.\n\nIts end.";

bool asks_for_a_stream(const recorded_request& request) {
    return request.body.find(R"("stream":true)") != std::string::npos;
}

// Streams when asked to; the first streamed final answer is cut after "The ".
fake_service::responder streaming_service() {
    auto streams = std::make_shared<int>(0);
    return [streams](const recorded_request& request, std::size_t) {
        if (request.body.find("Take the following") == std::string::npos) return completion_reply("a summary");
        if (!asks_for_a_stream(request)) return completion_reply(streamed_essay, 7, 9);
        if ((*streams)++ == 0) return streamed_reply(content_event("The "));
        return streamed_reply(answer_events(essay_words, 7, 9), {5});
    };
}

struct stream_choice_case {
    std::string name;
    std::string config_line;           // added to section [openai]
    std::vector<std::string> options;  // before the paper
    bool out_is_terminal;
    bool streams;
    std::string out;
};

void PrintTo(const stream_choice_case& c, std::ostream* out) { *out << c.name; }

class CliStream : public Cli, public ::testing::WithParamInterface<stream_choice_case> {};

TEST_P(CliStream, ShowsTheEssayWhileWrittenOnlyOnATerminal) {
    const stream_choice_case& c = GetParam();
    fake_service service(streaming_service());
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Deep learning of cats."});
    const std::string out_file = folder.file("essay.txt");
    std::vector<std::string> arguments = {
        "--config",
        config("[openai]\napi_key = sk-cli-secret\nbase_url = " + service.base_url() + "\n" + c.config_line)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"-o", out_file, pdf});
    std::ostringstream out, err;

    const int status = run_on(arguments, out, err, c.out_is_terminal, false);

    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), c.out);
    const auto requests = service.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(asks_for_a_stream(requests[1]), c.streams);
    EXPECT_FALSE(asks_for_a_stream(requests[0])) << "chunk requests never stream";
    EXPECT_EQ(read_whole_file(out_file), streamed_essay);
    if (c.streams) {
        EXPECT_THAT(err.str(),
                    HasSubstr("velloquin-cli: final essay: connection lost, retrying in 1 s (retry 1 of 2)"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    choices, CliStream,
    ::testing::Values(
        stream_choice_case{"key_on_terminal_shows_pieces_and_starts_again_after_a_cut",
                           "stream = true\n",
                           {},
                           true,
                           true,
                           "The \n" + streamed_essay + "\n"},
        stream_choice_case{
            "key_on_not_a_terminal_writes_the_essay_whole", "stream = True\n", {}, false, true, streamed_essay + "\n"},
        stream_choice_case{"option_on_terminal", "", {"--stream"}, true, true, "The \n" + streamed_essay + "\n"},
        stream_choice_case{"no_stream_option_wins_over_the_key",
                           "stream = true\n",
                           {"--stream", "--no-stream"},
                           true,
                           false,
                           streamed_essay + "\n"},
        stream_choice_case{"key_off", "stream = false\n", {}, true, false, streamed_essay + "\n"},
        stream_choice_case{"key_on_by_default", "", {}, true, true, "The \n" + streamed_essay + "\n"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Cli, StreamedEssayOnOneTerminalWithTheProgressLine) {
    fake_service service(streaming_service());
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Deep learning of cats."});
    std::ostringstream terminal;

    const int status = run_on({"--config", config_for(service), "--stream", pdf}, terminal, terminal, true, true);

    EXPECT_EQ(status, 0) << terminal.str();
    const std::string shown = terminal.str();
    // The bar's line ends before the essay; a retry line, then the essay
    // again from its start on a line of its own; the bar returns after it.
    const std::string expected_middle =
        "Status: Finalizing.  This may take just a moment...\n"
        "The \n"
        "velloquin-cli: final essay: connection lost, retrying in 1 s (retry 1 of 2)\n" +
        streamed_essay +
        "\n\r\033[2K[##############################] 100%  Status: Done!\r\033[2K"
        "figures: none in the essay\n"
        "\r\033[2K[##############################] 100%  Status: Done!\n"
        "velloquin-cli: 3 requests, 17 prompt tokens, 14 completion tokens\n";
    EXPECT_THAT(shown, HasSubstr(expected_middle));
}

// With the essay and the bar on one terminal, the bar's line ends before the
// essay starts, streamed or not.
TEST_F(Cli, TheBarsLineEndsBeforeTheEssayOnOneTerminal) {
    fake_service service([](const recorded_request& request, std::size_t) {
        if (request.body.find("Take the following") == std::string::npos) return completion_reply("a summary");
        if (!asks_for_a_stream(request)) return completion_reply("The essay.");
        return streamed_reply(answer_events({"The ", "essay."}));
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Deep learning of cats."});
    for (const char* stream : {"--no-stream", "--stream"}) {
        SCOPED_TRACE(stream);
        std::ostringstream terminal;
        ASSERT_EQ(run_on({"--config", config_for(service), stream, pdf}, terminal, terminal, true, true), 0)
            << terminal.str();
        const std::string shown = terminal.str();
        const auto essay = shown.find("The essay.");
        ASSERT_NE(essay, std::string::npos) << shown;
        EXPECT_EQ(shown[essay - 1], '\n') << shown;
        EXPECT_THAT(shown, HasSubstr("Status: Done!\n")) << shown;
    }
}

TEST_F(Cli, StreamedEssayCutForGoodEndsItsLineBeforeTheError) {
    fake_service service([](const recorded_request& request, std::size_t) {
        if (request.body.find("Take the following") == std::string::npos) return completion_reply("a summary");
        return streamed_reply(content_event("The "));
    });
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"Deep learning of cats."});
    std::ostringstream terminal;

    const int status = run_on({"--config", config_for(service), "--stream", pdf}, terminal, terminal, true, false);

    EXPECT_EQ(status, 1);
    EXPECT_THAT(terminal.str(), HasSubstr("The \nvelloquin-cli: 4 requests, 10 prompt tokens, 5 completion tokens\n"
                                          "velloquin-cli: error: final essay: the answer from 127.0.0.1 ended "
                                          "before it was complete (after 3 attempts)\n"));
}

TEST_F(Cli, StreamKeyMustBeTrueOrFalse) {
    const std::string pdf = folder.file("paper.pdf");
    write_pdf(pdf, {"words"});
    const std::string path = config("[openai]\napi_key = k\nstream = yes\n", "bad-stream.ini");
    const cli_result r = run({"--config", path, pdf});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines_of(r.err).back(),
              "velloquin-cli: error: key stream in section [openai] of " + path + " must be true or false");
}

TEST(ProgressLine, DrawsTheFractionOfTheBar) {
    EXPECT_EQ(render_progress_line(0, "Status: Idle"), "[..............................]   0%  Status: Idle");
    EXPECT_EQ(render_progress_line(100.0 / 3.0, "S"), "[##########....................]  33%  S");
    EXPECT_EQ(render_progress_line(100, "S"), "[##############################] 100%  S");
}

// On a terminal narrower than the live line, the line is cut to one cell
// less than the width, so that no terminal wraps it; a narrower terminal
// after a resize gets the rows the old line was spread over cleared first.
TEST(ProgressLine, TheLiveLineFitsTheTerminalAsItIsResized) {
    std::ostringstream err;
    std::size_t columns = 50;
    {
        progress_display display(err, true, [&columns] { return columns; });
        display.status("Status: Finalizing.  This may take just a moment...");
        columns = 20;
        display.resized();
        columns = 0;  // not known any more: nothing is cut
        display.progress(50);
    }
    EXPECT_EQ(err.str(),
              "\r\033[2K[..............................]   0%  Status: F\xE2\x80\xA6"
              "\r\033[2K\033[1A\r\033[2K\033[1A"  // 49 cells over 20 columns: 3 rows
              "\r\033[2K[.................\xE2\x80\xA6"
              "\r\033[2K[###############...............]  50%  Status: Finalizing.  This may take just a moment...\n");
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

// velloquin-cli stopped mid-run: in-process through the cancel request that
// main() sets on SIGINT and SIGTERM, and as a real process sent the signal.
// Each is stopped with a request held by the service, while a request waits
// a minute before a retry, and while a reader that never answers reads the
// paper.
// A dry run is stopped the same way while it reads a paper.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/cancel_on_signals.h"
#include "cli/cli_main.h"
#include "support/fake_service.h"
#include "support/hanging_reader.h"
#include "support/pdf_maker.h"
#include "support/test_paths.h"

extern char** environ;

namespace velloquin {
namespace {

using namespace velloquin::testing;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

enum class run_phase { request, retry_wait, pdf_reading };

// Chunk answers held for a minute, or every request refused with a 503 that
// asks for a minute's wait.
fake_reply held_or_refused(run_phase during, std::size_t) {
    if (during == run_phase::retry_wait) {
        fake_reply busy = error_reply(503, "The server is overloaded.", "server_error");
        busy.headers.push_back({"Retry-After", "60"});
        return busy;
    }
    fake_reply reply = completion_reply("a summary");
    reply.delay = 60s;  // cut short when the service stops
    return reply;
}

// Polls `done` every 10 ms for at most `bound`.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A paper, a config for the service, and an output file in a folder of its
// own that already holds an earlier essay.
class CliStop : public ::testing::Test {
protected:
    void prepare(run_phase during) {
        service = std::make_unique<fake_service>(
            [during](const recorded_request&, std::size_t index) { return held_or_refused(during, index); });
        write_pdf(paper, {numbered_words(100)});
        // A journal of the test's own: never the user's, and empty, so that
        // nothing an earlier test read or was answered is taken from it.
        write_whole_file(config, "[openai]\napi_key = sk-cli-secret\nbase_url = " + service->base_url() +
                                     "\njournal = " + folder.file("journal.sqlite3") + "\n");
        std::filesystem::create_directory(folder.file("out"));
        write_whole_file(output, earlier_essay);
    }
    // The output file is as it was, with nothing beside it.
    void expect_output_file_untouched() const {
        EXPECT_EQ(read_whole_file(output), earlier_essay);
        std::vector<std::string> beside;
        for (const auto& entry : std::filesystem::directory_iterator(folder.file("out"))) {
            beside.push_back(entry.path().filename().string());
        }
        EXPECT_THAT(beside, ElementsAre("essay.txt"));
    }
    // "velloquin-cli: cancelled", then the totals when a request was sent;
    // no error line.
    void expect_cancelled_lines(run_phase during, const std::string& err) const {
        const std::vector<std::string> lines = lines_of(err);
        ASSERT_GE(lines.size(), 2u) << err;
        if (during == run_phase::pdf_reading) {
            EXPECT_EQ(lines.back(), "velloquin-cli: cancelled");
        } else {
            EXPECT_EQ(lines[lines.size() - 2], "velloquin-cli: cancelled");
            EXPECT_EQ(lines.back(), "velloquin-cli: 1 request");
        }
        EXPECT_THAT(err, Not(HasSubstr("error")));
        EXPECT_EQ(during == run_phase::retry_wait, err.find("HTTP 503, retrying in 60 s") != std::string::npos) << err;
    }

    scratch_folder folder{"cli-stop"};
    const std::string paper = folder.file("paper.pdf");
    const std::string config = folder.file("config.ini");
    const std::string output = folder.file("out/essay.txt");
    const std::string earlier_essay = "An earlier essay.\n";
    hanging_reader reader{folder.file("reader.pid")};
    std::unique_ptr<fake_service> service;
};

struct stop_case {
    const char* name;
    run_phase during;
    int signal_number;
};

void PrintTo(const stop_case& c, std::ostream* out) { *out << c.name; }

const auto stop_cases = ::testing::Values(stop_case{"MidRequestBySigint", run_phase::request, SIGINT},
                                          stop_case{"DuringARetryWaitBySigterm", run_phase::retry_wait, SIGTERM},
                                          stop_case{"WhileReadingThePdfBySigterm", run_phase::pdf_reading, SIGTERM});

class CliCancel : public CliStop, public ::testing::WithParamInterface<stop_case> {};

TEST_P(CliCancel, StopsPrintsCancelledThenTheTotalsAndLeavesTheOutputFileAlone) {
    const stop_case& c = GetParam();
    prepare(c.during);
    std::atomic<bool> waiting_to_retry{false};
    std::ostringstream out, err;
    cancel_request cancel;
    cli_environment environment{out, err, false, {}, 0ms};
    environment.hooks.sleep = [&waiting_to_retry](std::chrono::milliseconds wait) {
        waiting_to_retry = true;
        std::this_thread::sleep_for(wait);
    };
    environment.cancel = &cancel;
    if (c.during == run_phase::pdf_reading) environment.pdf_reader_command = reader.command();
    auto status = std::async(std::launch::async, [&] {
        return run_cli({"velloquin-cli", "--config", config, "--output", output, paper}, environment);
    });

    ASSERT_TRUE(wait_until([&] {
        switch (c.during) {
            case run_phase::request: return service->request_count() == 1;
            case run_phase::retry_wait: return waiting_to_retry.load();
            case run_phase::pdf_reading: return reader.started();
        }
        return false;
    }));
    cancel.request(exit_status_after_signal(c.signal_number));
    ASSERT_EQ(status.wait_for(5s), std::future_status::ready) << "the run did not stop";

    EXPECT_EQ(status.get(), 128 + c.signal_number);
    EXPECT_EQ(out.str(), "");
    expect_cancelled_lines(c.during, err.str());
    expect_output_file_untouched();
    EXPECT_EQ(service->request_count(), c.during == run_phase::pdf_reading ? 0u : 1u);
    if (c.during == run_phase::pdf_reading) {
        EXPECT_TRUE(reader.gone()) << "reader " << reader.pid() << " left running";
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, CliCancel, stop_cases, [](const auto& info) { return std::string(info.param.name); });

// A dry run stopped while the reader reads its paper, of one paper or the
// first of three: stopped as a run is, no paper after it read and no error
// line for any.
struct dry_run_stop_case {
    const char* name;
    bool three_papers;
    int signal_number;
};

void PrintTo(const dry_run_stop_case& c, std::ostream* out) { *out << c.name; }

class CliDryRunCancel : public CliStop, public ::testing::WithParamInterface<dry_run_stop_case> {};

TEST_P(CliDryRunCancel, StopsAtOnceWithTheSignalsStatus) {
    const dry_run_stop_case& c = GetParam();
    prepare(run_phase::pdf_reading);
    std::ostringstream out, err;
    cancel_request cancel;
    cli_environment environment{out, err, false, {}, 0ms};
    environment.cancel = &cancel;
    environment.pdf_reader_command = reader.command();
    std::vector<std::string> arguments = {"velloquin-cli", "--config", config, "--dry-run", paper};
    if (c.three_papers) arguments.insert(arguments.end(), {paper, paper, "--output-dir", folder.file("essays")});
    auto status = std::async(std::launch::async, [&] { return run_cli(arguments, environment); });

    ASSERT_TRUE(wait_until([&] { return reader.started(); }));
    const pid_t first_reader = reader.pid();
    cancel.request(exit_status_after_signal(c.signal_number));
    ASSERT_EQ(status.wait_for(5s), std::future_status::ready) << "the dry run did not stop";

    EXPECT_EQ(status.get(), 128 + c.signal_number);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(lines_of(err.str()).back(), "velloquin-cli: cancelled");
    EXPECT_THAT(err.str(), Not(HasSubstr("error")));
    EXPECT_EQ(reader.pid(), first_reader) << "a reader started after the cancel";
    EXPECT_TRUE(reader.gone()) << "reader " << reader.pid() << " left running";
    EXPECT_EQ(service->request_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Papers, CliDryRunCancel,
                         ::testing::Values(dry_run_stop_case{"OnePaperBySigint", false, SIGINT},
                                           dry_run_stop_case{"ThreePapersBySigterm", true, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExitStatusAfterSignal, IsTheShellsFigure) {
    EXPECT_EQ(exit_status_after_signal(SIGINT), 130);
    EXPECT_EQ(exit_status_after_signal(SIGTERM), 143);
}

// A program started with its standard output and error sent to files, with
// SIGINT and SIGTERM at their defaults whatever this process has.
class child_program {
public:
    child_program(const std::vector<std::string>& argv, const std::string& out_path, const std::string& err_path) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<char*> arguments;
        for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        if (posix_spawn(&pid_, arguments[0], &actions, &attributes, arguments.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~child_program() {
        if (pid_ <= 0 || status_) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    child_program(const child_program&) = delete;
    child_program& operator=(const child_program&) = delete;

    bool started() const { return pid_ > 0; }
    void send(int signal_number) const { ::kill(pid_, signal_number); }
    // The wait status once the program has ended within `bound`.
    std::optional<int> wait_for_end(std::chrono::milliseconds bound) {
        wait_until(
            [this] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
                return status_.has_value();
            },
            bound);
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

void copy_program(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
}

// velloquin-cli itself, sent the signal. It runs from a folder of its own
// beside its PDF reader: a copy of velloquin-pdf-text, or the hanging stand-in.
class CliSignal : public CliStop, public ::testing::WithParamInterface<stop_case> {};

TEST_P(CliSignal, TheProgramStopsWithTheSignalsStatus) {
    const stop_case& c = GetParam();
    prepare(c.during);
    const std::string built = std::string(VELLOQUIN_BINARY_DIR) + "/bin/";
    std::filesystem::create_directory(folder.file("bin"));
    const std::string program = folder.file("bin/velloquin-cli");
    copy_program(built + "velloquin-cli", program);
    const std::string reader_program = folder.file("bin/velloquin-pdf-text");
    if (c.during == run_phase::pdf_reading) {
        const std::vector<std::string> command = reader.command();
        write_whole_file(reader_program, "#!/bin/sh\n" + command[2] + "\n");
        std::filesystem::permissions(reader_program, std::filesystem::perms::owner_all);
    } else {
        copy_program(built + "velloquin-pdf-text", reader_program);
    }
    const std::string out_path = folder.file("stdout"), err_path = folder.file("stderr");

    child_program cli({program, "--config", config, "--output", output, paper}, out_path, err_path);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(wait_until([&] {
        switch (c.during) {
            case run_phase::request: return service->request_count() == 1;
            case run_phase::retry_wait: return read_whole_file(err_path).find("retrying in") != std::string::npos;
            case run_phase::pdf_reading: return reader.started();
        }
        return false;
    })) << read_whole_file(err_path);
    cli.send(c.signal_number);
    const std::optional<int> status = cli.wait_for_end(5s);

    ASSERT_TRUE(status.has_value()) << "velloquin-cli did not stop";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 128 + c.signal_number);
    EXPECT_EQ(read_whole_file(out_path), "");
    expect_cancelled_lines(c.during, read_whole_file(err_path));
    expect_output_file_untouched();
    if (c.during == run_phase::pdf_reading) {
        EXPECT_TRUE(reader.gone()) << "reader " << reader.pid() << " left running";
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, CliSignal, stop_cases, [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloquin

// stream_bench: the figures of a streamed final essay, against a fake
// service in this process that streams one token per event.
//
//   stream_bench first-char CLI PAPER [RUNS]
//     velloquin-cli --stream on a pseudo-terminal: milliseconds from the
//     moment the first text piece left the service (its write returned) to
//     the moment its first byte could be read from the terminal.
//     -> first_char_ms median=… min=… max=… runs=…
//
//   stream_bench cpu CLI PAPER [RUNS] [TOKENS]
//     CPU time of a 1200-token essay sent in 1-token events 1 ms apart
//     against the same essay in one answer: the final request alone (the
//     requesting thread's CPU time, pieces written to /dev/null and flushed
//     as the CLI does) and the whole velloquin-cli run (wait4: user + system,
//     the PDF reader included), standard output a pseudo-terminal.
//     -> request_cpu_ms streamed=… whole=… ratio=…   (medians)
//     -> run_cpu_ms streamed=… whole=… ratio=…

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "essay_stream.h"
#include "service/chat_client.h"
#include "support/fake_service.h"
#include "support/fake_stream.h"

namespace {

using namespace velloquin;
using namespace velloquin::testing;
using velloquin::bench::asks_for_the_essay;
using velloquin::bench::essay_tokens;
using velloquin::bench::event_per_write;
using velloquin::bench::joined;
using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool asks_for_a_stream(const recorded_request& request) {
    return request.body.find(R"("stream":true)") != std::string::npos;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string write_config(const std::string& base_url, const std::string& folder) {
    const std::string path = folder + "/stream-bench.ini";
    std::ofstream(path) << "[openai]\napi_key = bench-key\nbase_url = " << base_url << "\n";
    return path;
}

struct cli_run {
    clock_type::time_point first_byte{};  // first byte read from the terminal
    std::string shown;
    double cpu_ms = 0;
    int status = -1;
};

// velloquin-cli with standard output on a new pseudo-terminal, standard
// error to /dev/null; everything it shows is read as it comes.
cli_run run_cli_on_terminal(const std::vector<std::string>& arguments) {
    cli_run run;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        close(master);
        close(slave);
        close(null_fd);
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the child and its terminal are gone
        if (run.shown.empty()) run.first_byte = clock_type::now();
        run.shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    run.cpu_ms =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return run;
}

std::string scratch_folder_path() {
    char pattern[] = "/tmp/stream-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return made;
}

int first_char(const std::string& cli, const std::string& paper, int runs) {
    const std::vector<std::string> essay = essay_tokens(300);
    std::mutex mutex;
    clock_type::time_point left{};
    fake_reply streamed = event_per_write(essay, milliseconds(300), milliseconds(2));
    streamed.piece_sent = [&](std::size_t index) {
        if (index != 0) return;  // the write with the first text
        std::lock_guard lock(mutex);
        left = clock_type::now();
    };
    fake_service service([&](const recorded_request& request, std::size_t) {
        return asks_for_the_essay(request) ? streamed : completion_reply("a summary of this part");
    });
    const std::string folder = scratch_folder_path();
    const std::string config = write_config(service.base_url(), folder);
    std::vector<double> delays;
    for (int i = 0; i < runs; ++i) {
        const cli_run run = run_cli_on_terminal({cli, "--config", config, "--stream", paper});
        if (run.status != 0 || run.shown.find(joined(essay)) == std::string::npos) {
            std::fprintf(stderr, "stream_bench: run %d failed (status %d)\n", i + 1, run.status);
            return 1;
        }
        std::lock_guard lock(mutex);
        delays.push_back(std::chrono::duration<double, std::milli>(run.first_byte - left).count());
    }
    std::remove(config.c_str());
    rmdir(folder.c_str());
    std::printf("first_char_ms median=%.2f min=%.2f max=%.2f runs=%d\n", median(delays),
                *std::min_element(delays.begin(), delays.end()), *std::max_element(delays.begin(), delays.end()), runs);
    return 0;
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int cpu(const std::string& cli, const std::string& paper, int runs, std::size_t token_count) {
    const std::vector<std::string> essay = essay_tokens(token_count);
    const fake_reply streamed = event_per_write(essay, milliseconds(0), milliseconds(1));
    fake_reply whole = completion_reply(joined(essay), 1000, static_cast<int>(token_count));
    // The whole answer arrives after as long as the stream takes.
    whole.delay = milliseconds(static_cast<long>(token_count));
    fake_service service([&](const recorded_request& request, std::size_t) {
        if (!asks_for_the_essay(request)) return completion_reply("a summary of this part");
        return asks_for_a_stream(request) ? streamed : whole;
    });

    // The final request alone, in this thread.
    service_settings settings;
    settings.api_key = "bench-key";
    settings.base_url = service.base_url();
    chat_client client(settings);
    chat_request request;
    request.model = "gpt-4";
    request.system_content = "system";
    request.user_content = "Take the following concatenation of summaries and regenerate it.";
    request.max_tokens = 1200;
    std::FILE* null_out = std::fopen("/dev/null", "w");
    answer_pieces pieces;
    pieces.piece = [null_out](const std::string& piece) {
        std::fwrite(piece.data(), 1, piece.size(), null_out);
        std::fflush(null_out);
    };
    std::vector<double> request_streamed, request_whole, run_streamed, run_whole;
    for (int i = 0; i < runs; ++i) {
        for (const bool stream : {true, false}) {
            request.stream = stream;
            const double before = thread_cpu_ms();
            const std::string answer = client.complete(request, "final essay", {}, nullptr, stream ? &pieces : nullptr);
            (stream ? request_streamed : request_whole).push_back(thread_cpu_ms() - before);
            if (answer != joined(essay)) {
                std::fprintf(stderr, "stream_bench: wrong answer\n");
                return 1;
            }
        }
    }
    std::fclose(null_out);

    const std::string folder = scratch_folder_path();
    const std::string config = write_config(service.base_url(), folder);
    for (int i = 0; i < runs; ++i) {
        for (const bool stream : {true, false}) {
            const cli_run run =
                run_cli_on_terminal({cli, "--config", config, stream ? "--stream" : "--no-stream", paper});
            if (run.status != 0) {
                std::fprintf(stderr, "stream_bench: run failed (status %d)\n", run.status);
                return 1;
            }
            (stream ? run_streamed : run_whole).push_back(run.cpu_ms);
        }
    }
    std::remove(config.c_str());
    rmdir(folder.c_str());
    const double rs = median(request_streamed), rw = median(request_whole);
    const double cs = median(run_streamed), cw = median(run_whole);
    std::printf("request_cpu_ms streamed=%.2f whole=%.2f ratio=%.2f runs=%d tokens=%zu\n", rs, rw, rs / rw, runs,
                token_count);
    std::printf("run_cpu_ms streamed=%.1f whole=%.1f ratio=%.2f runs=%d tokens=%zu\n", cs, cw, cs / cw, runs,
                token_count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "first-char") {
        return first_char(args[1], args[2], args.size() > 3 ? std::atoi(args[3].c_str()) : 20);
    }
    if (args.size() >= 3 && args[0] == "cpu") {
        return cpu(args[1], args[2], args.size() > 3 ? std::atoi(args[3].c_str()) : 5,
                   args.size() > 4 ? static_cast<std::size_t>(std::atol(args[4].c_str())) : 1200);
    }
    std::fprintf(stderr, "usage: stream_bench first-char CLI PAPER [RUNS] | cpu CLI PAPER [RUNS] [TOKENS]\n");
    return 2;
}

#pragma once
// Owners for a child process and a file descriptor: whatever path a caller
// leaves by, the descriptor is closed and the child is killed and reaped.
// Safe to use from several threads at once (posix_spawn, close-on-exec).

#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace velloquin {

struct pipe_ends {
    unique_fd read_end;
    unique_fd write_end;
};

// A pipe whose two ends are closed on exec. Throws std::system_error.
pipe_ends make_pipe();

enum class read_outcome { complete, timed_out, too_large, cancelled };

// Called after every read with what has come so far (it may take from its
// front); returns the deadline from then on.
using read_watch = std::function<std::chrono::steady_clock::time_point(std::string& received)>;

// Appends what `fd` gives to `out` until its end, `deadline` (moved by
// `watch` when given), `out` holding more than `limit` bytes, or `cancelled`
// turning true (looked at every 100 ms). Throws std::system_error.
read_outcome read_until_end(int fd, std::string& out, std::chrono::steady_clock::time_point deadline, std::size_t limit,
                            const std::atomic<bool>* cancelled = nullptr, const read_watch& watch = {});

struct spawn_streams {
    int output = -1;          // becomes the child's standard output
    bool keep_error = false;  // inherit standard error instead of /dev/null
};

// The caller's environment with `settings` ("NAME=value") put in, replacing
// variables of the same names.
std::vector<std::string> environment_with(const std::vector<std::string>& settings);

class child_process {
public:
    // Starts `argv[0]` (a path) with `argv`; standard input is /dev/null.
    // The child gets default signal handlers and no blocked signals, none of
    // the caller's descriptors but `streams`, and the caller's environment or
    // `environment` when given. Throws std::system_error.
    child_process(const std::vector<std::string>& argv, const spawn_streams& streams,
                  const std::vector<std::string>* environment = nullptr);
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;
    ~child_process() { kill_and_wait(); }

    // The child's wait status once it has ended, or nullopt when `deadline`
    // passes first (the child then still runs). A child reaped elsewhere
    // (SIGCHLD set to SIG_IGN) reads as exit status 0: its output decides.
    std::optional<int> wait_until(std::chrono::steady_clock::time_point deadline);

    // Kills the child with SIGKILL if it still runs, and reaps it.
    void kill_and_wait();

private:
    void reaped(int status);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace velloquin

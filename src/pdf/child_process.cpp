/*
 * Starts a child with posix_spawn, reads its output through a pipe under a deadline, and reaps it.
 * A caller makes a pipe, passes the write end as the output stream, closes its own copy, reads
 * until the end and then waits for the status. The constructor gathers signal settings and stream
 * redirections in a spawn_setup that lives only for the spawn. Afterwards the process number and
 * the wait status are the only state, and they change together when the child is reaped.
 */
#include "pdf/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace velloquin {
namespace {

[[noreturn]] void throw_errno(const char* what, int error_number) {
    throw std::system_error(error_number, std::generic_category(), what);
}

void check_spawn_call(int result, const char* what) {
    // The posix_spawn family returns the error number instead of setting errno, so the result
    // itself is what gets thrown.
    if (result != 0) throw_errno(what, result);
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
class spawn_setup {
public:
    spawn_setup() {
        check_spawn_call(posix_spawnattr_init(&attributes_), "posix_spawnattr_init");
        // The destructor does not run for a constructor that throws, so the attributes already
        // initialized are destroyed here.
        if (const int result = posix_spawn_file_actions_init(&actions_); result != 0) {
            posix_spawnattr_destroy(&attributes_);
            throw_errno("posix_spawn_file_actions_init", result);
        }
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;
    ~spawn_setup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    posix_spawnattr_t* attributes() { return &attributes_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
};

// Signals set to their defaults and none blocked, whatever the calling
// thread had (the window's threads may block some, a program may ignore SIGPIPE).
void reset_signals(posix_spawnattr_t* attributes) {
    sigset_t all;
    sigfillset(&all);
    // The actions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set to
    // reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigset_t none;
    sigemptyset(&none);
    check_spawn_call(posix_spawnattr_setsigdefault(attributes, &all), "posix_spawnattr_setsigdefault");
    check_spawn_call(posix_spawnattr_setsigmask(attributes, &none), "posix_spawnattr_setsigmask");
    // The two sets stored above take effect only when their flags are set.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#if defined(__APPLE__)
    // Only the descriptors named below reach the child, even those another
    // thread opened without close-on-exec.
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    check_spawn_call(posix_spawnattr_setflags(attributes, flags), "posix_spawnattr_setflags");
}

void connect_streams(posix_spawn_file_actions_t* actions, const spawn_streams& streams) {
    check_spawn_call(posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
                     "posix_spawn_file_actions_addopen");
    // dup2 leaves close-on-exec off on the new descriptor, so standard output survives the exec
    // although the pipe end it came from does not.
    check_spawn_call(posix_spawn_file_actions_adddup2(actions, streams.output, STDOUT_FILENO),
                     "posix_spawn_file_actions_adddup2");
    if (!streams.keep_error) {
        check_spawn_call(posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0),
                         "posix_spawn_file_actions_addopen");
    } else {
#if defined(__APPLE__)
        // POSIX_SPAWN_CLOEXEC_DEFAULT would close standard error too, so keeping it has to be
        // asked for. Elsewhere it is inherited without any action.
        check_spawn_call(posix_spawn_file_actions_addinherit_np(actions, STDERR_FILENO),
                         "posix_spawn_file_actions_addinherit_np");
#endif
    }
}

}  // namespace

pipe_ends make_pipe() {
    int fds[2];
#if defined(__APPLE__)
    if (::pipe(fds) != 0) throw_errno("pipe", errno);
    // Both ends get owners before fcntl can fail, so a throw closes them.
    pipe_ends ends{unique_fd(fds[0]), unique_fd(fds[1])};
    for (const int fd : fds) {
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) throw_errno("fcntl", errno);
    }
    return ends;
#else
    // pipe2 sets close-on-exec in the same step as it creates the pipe. Otherwise a child spawned
    // by another thread in between could inherit the write end and hold the pipe open, delaying
    // the reader's end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno("pipe2", errno);
    return {unique_fd(fds[0]), unique_fd(fds[1])};
#endif
}

read_outcome read_until_end(int fd, std::string& out, std::chrono::steady_clock::time_point deadline, std::size_t limit,
                            const std::atomic<bool>* cancelled, const read_watch& watch) {
    using namespace std::chrono;
    char buffer[1 << 16];
    // A cancel flag cannot wake poll, so waits are cut into short slices when there is one. The
    // longer limit also keeps a distant deadline within poll's int argument.
    const milliseconds::rep longest_poll = cancelled != nullptr ? 100 : 60'000;
    while (true) {
        if (cancelled != nullptr && cancelled->load()) return read_outcome::cancelled;
        // Rounding up turns 0.3 ms left into a 1 ms wait; rounding down would report a timeout
        // before the deadline had passed.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return read_outcome::timed_out;
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min(left.count(), longest_poll)));
        if (ready < 0 && errno != EINTR) throw_errno("poll", errno);
        // An elapsed slice or an interrupting signal goes back to the cancel and deadline checks.
        if (ready <= 0) continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw_errno("read", errno);
        }
        // The end comes only once every copy of a pipe's write end is closed, the caller's own
        // included.
        if (got == 0) return read_outcome::complete;
        out.append(buffer, static_cast<std::size_t>(got));
        // The watch runs before the limit check, so what it takes away does not count: with a
        // limit of 100, a read that brings the text to 120 bytes passes if the watch removes 30.
        if (watch) deadline = watch(out);
        if (out.size() > limit) return read_outcome::too_large;
    }
}

std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
    std::vector<std::string> environment;
    // The name keeps its '=', so "PATH=" does not match "PATHEXT=". Without an '=', npos + 1 wraps
    // to 0 and the name is empty.
    const auto name_of = [](std::string_view setting) { return setting.substr(0, setting.find('=') + 1); };
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view name = name_of(*variable);
        const bool replaced = std::any_of(settings.begin(), settings.end(),
                                          [&](const std::string& setting) { return name_of(setting) == name; });
        if (!replaced) environment.emplace_back(*variable);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

namespace {

// argv or envp for posix_spawn: pointers into `strings`, ended by a null pointer.
std::vector<char*> pointers_to(const std::vector<std::string>& strings) {
    // The pointers stay valid only while `strings` is neither changed nor destroyed. The cast is
    // needed for the parameter type; posix_spawn does not write to the text.
    std::vector<char*> pointers;
    for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

child_process::child_process(const std::vector<std::string>& argv, const spawn_streams& streams,
                             const std::vector<std::string>* environment) {
    if (argv.empty()) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "no program");
    std::vector<char*> arguments = pointers_to(argv);
    std::vector<char*> variables = environment != nullptr ? pointers_to(*environment) : std::vector<char*>();

    spawn_setup setup;
    reset_signals(setup.attributes());
    connect_streams(setup.actions(), streams);
    pid_t pid = -1;
    // posix_spawn takes a path and does not search PATH.
    check_spawn_call(::posix_spawn(&pid, arguments[0], setup.actions(), setup.attributes(), arguments.data(),
                                   environment != nullptr ? variables.data() : environ),
                     "posix_spawn");
    pid_ = pid;
}

// Clearing the process number as the status is stored keeps later calls from signalling or waiting
// for a number the system may have given to another process.
void child_process::reaped(int status) {
    status_ = status;
    pid_ = -1;
}

std::optional<int> child_process::wait_until(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    // The pause doubles from 1 ms through 32 and then stays at 50, so a short run is noticed
    // quickly and a long one costs few wakeups.
    auto pause = milliseconds(1);
    while (!status_) {
        int status = 0;
        const pid_t result = ::waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            reaped(status);
        } else if (result < 0 && errno == ECHILD) {
            reaped(0);
        } else if (result < 0 && errno != EINTR) {
            throw_errno("waitpid", errno);
        } else if (result == 0) {
            // The deadline is looked at only after waitpid finds the child running, so a child
            // that has already ended is collected even with a past deadline.
            if (steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, milliseconds(50));
        }
    }
    return status_;
}

void child_process::kill_and_wait() {
    // A child that is already reaped is left alone, so the destructor may follow an explicit call.
    if (status_ || pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    pid_t result = -1;
    do {
        // SIGKILL cannot be caught or ignored, so this wait has no deadline; only an interrupting
        // signal repeats it.
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    reaped(result == pid_ ? status : 0);
}

}  // namespace velloquin

/*
 * Runs a program on its own pseudo-terminal and gathers its output on reader threads while a test
 * waits, resizes or looks. The constructor opens the terminal and, if needed, a pipe, forks, and
 * starts one reader per descriptor; the readers append under a mutex that terminal() and pipe()
 * take as well. wait_for_exit() reaps the program and joins the readers, so the text is complete
 * once it returns a status; the destructor kills a program that is still running.
 */
#include "support/terminal_program.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace velloquin::testing {

namespace {

winsize window_of(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    return size;
}

}  // namespace

terminal_program::terminal_program(const std::vector<std::string>& argv, bool out_on_terminal, unsigned short columns) {
    int terminal_side = -1;
    winsize size = window_of(columns);
    if (::openpty(&terminal_fd_, &terminal_side, nullptr, nullptr, &size) != 0) return;
    termios raw{};
    ::tcgetattr(terminal_side, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal_side, TCSANOW, &raw);
    int pipe_fds[2] = {-1, -1};
    if (!out_on_terminal && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Built before fork(), since allocating memory in the child of a threaded process could
    // deadlock.
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        // Only calls that are safe after fork() in a threaded process.
        sigset_t none;
        // A signal mask survives fork() and exec, so one inherited from the test could hold back
        // SIGWINCH.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        ::ioctl(terminal_side, TIOCSCTTY, 0);
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(out_on_terminal ? terminal_side : pipe_fds[1], STDOUT_FILENO);
        ::dup2(terminal_side, STDERR_FILENO);
        ::execve(arguments[0], arguments.data(), environ);
        ::_exit(127);
    }
    ::close(terminal_side);
    ::close(null_fd);
    // A reader sees the end only when no process holds the writing side, so the parent has to drop
    // its own copies.
    if (!out_on_terminal) {
        ::close(pipe_fds[1]);
        pipe_fd_ = pipe_fds[0];
        pipe_reader_ = std::thread([this] { read_all(pipe_fd_, pipe_); });
    }
    terminal_reader_ = std::thread([this] { read_all(terminal_fd_, terminal_); });
}

terminal_program::~terminal_program() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // The readers still use the descriptors, so they must finish before these are closed.
    if (terminal_reader_.joinable()) terminal_reader_.join();
    if (pipe_reader_.joinable()) pipe_reader_.join();
    if (terminal_fd_ >= 0) ::close(terminal_fd_);
    if (pipe_fd_ >= 0) ::close(pipe_fd_);
}

void terminal_program::read_all(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // EIO on the terminal once the program and its children are gone
        std::lock_guard lock(mutex_);
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

void terminal_program::resize(unsigned short columns) {
    const winsize size = window_of(columns);
    ::ioctl(terminal_fd_, TIOCSWINSZ, &size);
}

std::optional<int> terminal_program::wait_for_exit(std::chrono::milliseconds bound) {
    if (pid_ <= 0) return std::nullopt;
    const auto give_up = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The pid may be reused once reaped, so the destructor must not signal it; a second call gets
    // nullopt.
    pid_ = -1;
    if (terminal_reader_.joinable()) terminal_reader_.join();
    if (pipe_reader_.joinable()) pipe_reader_.join();
    // This is the raw status from waitpid(), to be read with WIFEXITED and WEXITSTATUS: exit code
    // 1 arrives as 256.
    return status;
}

std::string terminal_program::terminal() const {
    std::lock_guard lock(mutex_);
    return terminal_;
}

std::string terminal_program::pipe() const {
    std::lock_guard lock(mutex_);
    return pipe_;
}

}  // namespace velloquin::testing

#pragma once
// A program run from outside with its standard error, and its standard output
// when asked, on a pseudo-terminal of its own (its controlling terminal, so
// that a resize reaches it as SIGWINCH); standard output otherwise goes to a
// pipe. The terminal passes bytes unchanged (raw mode): what the program
// wrote is what is read.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velloquin::testing {

class terminal_program {
public:
    // Starts `argv` (argv[0] a path) on a terminal `columns` wide; standard
    // input is /dev/null.
    terminal_program(const std::vector<std::string>& argv, bool out_on_terminal, unsigned short columns = 80);
    ~terminal_program();
    terminal_program(const terminal_program&) = delete;
    terminal_program& operator=(const terminal_program&) = delete;

    bool started() const { return pid_ > 0; }
    // The terminal is now `columns` wide; the program hears SIGWINCH.
    void resize(unsigned short columns);
    // The exit status once the program has ended within `bound` and both
    // outputs are read to their end; nullopt when it did not (it is killed
    // when this object goes).
    std::optional<int> wait_for_exit(std::chrono::milliseconds bound = std::chrono::seconds(30));

    // What reached the terminal, and the pipe, so far.
    std::string terminal() const;
    std::string pipe() const;

private:
    void read_all(int fd, std::string& into);

    pid_t pid_ = -1;
    int terminal_fd_ = -1;  // the terminal's master side
    int pipe_fd_ = -1;      // the reading end of standard output's pipe
    mutable std::mutex mutex_;
    std::string terminal_;
    std::string pipe_;
    std::thread terminal_reader_;
    std::thread pipe_reader_;
};

}  // namespace velloquin::testing

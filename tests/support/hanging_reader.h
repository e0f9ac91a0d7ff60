#pragma once
// A stand-in PDF reader for tests that stop a run while it reads: a shell
// that writes its process id to a file and then sleeps in that same process,
// so that the test can tell whether it was killed and reaped.

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace velloquin::testing {

class hanging_reader {
public:
    explicit hanging_reader(std::string pid_file) : pid_file_(std::move(pid_file)) {}

    // For pdf_reader_command: the PDF's path comes last and becomes the
    // shell's $0.
    std::vector<std::string> command() const {
        return {
            "/bin/sh", "-c",
            "echo $$ > '" + pid_file_ + ".part' && mv '" + pid_file_ + ".part' '" + pid_file_ + "' && exec sleep 60"};
    }

    // The reader has started and written its process id.
    bool started() const { return pid() > 0; }

    pid_t pid() const {
        const std::string text = read_whole_file(pid_file_);
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }

    // The reader has ended and been reaped: no process has its id any more.
    bool gone() const { return ::kill(pid(), 0) == -1 && errno == ESRCH; }

private:
    std::string pid_file_;
};

}  // namespace velloquin::testing

#include "base/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "base/file_kind.h"
#include "base/run_error.h"

namespace velloquin {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw run_error("cannot write \"" + path + "\": " + why);
}

// Holds back SIGINT, SIGTERM and SIGHUP in this thread while it lives; one
// that arrives meanwhile is delivered when it ends, after the temporary file
// is renamed or removed.
class termination_signals_held {
public:
    termination_signals_held() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~termination_signals_held() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    termination_signals_held(const termination_signals_held&) = delete;
    termination_signals_held& operator=(const termination_signals_held&) = delete;

private:
    sigset_t previous_{};
};

// Closes the descriptor and removes the temporary file unless released.
struct temporary_file {
    std::string path;
    int fd = -1;
    temporary_file() = default;
    temporary_file(temporary_file&& other) noexcept : path(std::move(other.path)), fd(other.fd) {
        other.path.clear();
        other.fd = -1;
    }
    temporary_file& operator=(temporary_file&&) = delete;
    ~temporary_file() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

std::string random_suffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(generator() % 1000000);
}

// A new file beside `target`, created exclusively, with `mode` when given.
// Otherwise an existing target's permissions are kept, and a new file gets
// the usual 0666 less the umask.
temporary_file create_temporary_beside(const fs::path& target, const std::string& path, std::optional<mode_t> mode) {
    struct stat existing {};
    const bool replaces = ::stat(target.c_str(), &existing) == 0;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    temporary_file temp;
    for (int attempt = 0; attempt < 16 && temp.fd < 0; ++attempt) {
        const std::string candidate =
            (folder / ("." + target.filename().string() + "." + random_suffix() + ".tmp")).string();
        temp.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
        if (temp.fd >= 0)
            temp.path = candidate;
        else if (errno != EEXIST)
            fail(path, std::strerror(errno));
    }
    if (temp.fd < 0) fail(path, "could not create a temporary file beside it");
    if (mode && ::fchmod(temp.fd, *mode) != 0) fail(path, std::strerror(errno));
    if (!mode && replaces && ::fchmod(temp.fd, existing.st_mode & 07777) != 0) fail(path, std::strerror(errno));
    return temp;
}

void sync_folder(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself has already happened
    ::close(fd);
}

// Why the essay cannot go to `path`, or empty: an existing path must be a
// regular file (after following symbolic links).
std::string output_path_problem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? std::string() : std::strerror(errno);  // a new file is fine
    }
    if (!S_ISREG(status.st_mode)) return "it is " + file_kind_name(status.st_mode) + ", not a regular file";
    return {};
}

void replace_file(const std::string& path, std::string_view content, std::optional<mode_t> mode,
                  const write_call& write_some) {
    std::error_code error;
    if (path.empty()) fail(path, "no file name");
    fs::path target(path);
    if (fs::is_symlink(target, error)) {
        fs::path resolved = fs::weakly_canonical(target, error);
        if (!error) target = std::move(resolved);
    }
    if (const std::string problem = output_path_problem(target.string()); !problem.empty()) fail(path, problem);

    const termination_signals_held held;  // outlives `temp`
    temporary_file temp = create_temporary_beside(target, path, mode);
    if (const int error_number = write_all(temp.fd, content, write_some); error_number != 0) {
        fail(path, std::strerror(error_number));
    }
    if (::fsync(temp.fd) != 0) fail(path, std::strerror(errno));
    const int closed = ::close(temp.fd);
    temp.fd = -1;
    if (closed != 0) fail(path, std::strerror(errno));
    if (::rename(temp.path.c_str(), target.c_str()) != 0) fail(path, std::strerror(errno));
    temp.path.clear();
    sync_folder(target);
}

}  // namespace

void check_output_path(const std::string& path) {
    if (const std::string problem = output_path_problem(path); !problem.empty()) fail(path, problem);
}

void write_file_atomically(const std::string& path, std::string_view content) {
    write_file_atomically(path, content,
                          [](int fd, const char* data, std::size_t size) { return ::write(fd, data, size); });
}

void write_file_atomically(const std::string& path, std::string_view content, const write_call& write_some) {
    replace_file(path, content, std::nullopt, write_some);
}

void write_file_atomically(const std::string& path, std::string_view content, std::optional<mode_t> mode,
                           const write_call& write_some) {
    replace_file(path, content, mode, write_some);
}

}  // namespace velloquin

#include "base/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "base/file_kind.h"
#include "base/run_error.h"
#include "base/text_helpers.h"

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

// ".vq-XXXXXX.tmp": short, so that any name the folder allows for the file
// leaves room for it.
std::string temporary_name() {
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".vq-";
    for (int i = 0; i < 6; ++i) name += letters[pick(generator)];
    return name + ".tmp";
}

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// A new file in `folder`, created exclusively with `mode` (less the umask);
// errno is set when there is none.
temporary_file create_temporary_in(const fs::path& folder, mode_t mode) {
    temporary_file temp;
    for (int attempt = 0; attempt < 16 && temp.fd < 0; ++attempt) {
        const std::string candidate = (folder / temporary_name()).string();
        temp.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (temp.fd >= 0) temp.path = candidate;
        if (temp.fd < 0 && errno != EEXIST) break;
    }
    return temp;
}

// A new file beside `target`, created exclusively, with `mode` when given.
// Otherwise an existing target's permissions are kept, and a new file gets
// the usual 0666 less the umask.
temporary_file create_temporary_beside(const fs::path& target, const std::string& path, std::optional<mode_t> mode) {
    struct stat existing {};
    const bool replaces = ::stat(target.c_str(), &existing) == 0;
    temporary_file temp = create_temporary_in(folder_of(target), mode.value_or(0666));
    if (temp.fd < 0) fail(path, errno == EEXIST ? "could not create a temporary file beside it" : std::strerror(errno));
    if (mode && ::fchmod(temp.fd, *mode) != 0) fail(path, std::strerror(errno));
    if (!mode && replaces && ::fchmod(temp.fd, existing.st_mode & 07777) != 0) fail(path, std::strerror(errno));
    return temp;
}

// Why no file can be made in `folder`, or empty. A file is made there and
// removed again: that holds for whoever runs, root included, on any file
// system (read-only, immutable, another machine's), where access() would
// say yes to root whatever the folder.
std::string folder_problem(const fs::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return errno == ENOENT ? "the folder " + in_quotes(folder.string()) + " does not exist"
                               : "the folder " + in_quotes(folder.string()) + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) return in_quotes(folder.string()) + " is not a folder";
    const temporary_file probe = create_temporary_in(folder, 0600);
    if (probe.fd < 0) {
        return "no file can be made in the folder " + in_quotes(folder.string()) + ": " + std::strerror(errno);
    }
    return {};
}

// Why the name of `target` does not fit its folder, or empty.
std::string name_problem(const fs::path& target) {
    const std::size_t length = target.filename().string().size();
    const long allowed = ::pathconf(folder_of(target).c_str(), _PC_NAME_MAX);
    const std::size_t most = allowed > 0 ? static_cast<std::size_t>(allowed) : NAME_MAX;
    if (length <= most) return {};
    return "its name is " + std::to_string(length) + " bytes long, more than the " + std::to_string(most) +
           " its folder allows";
}

void sync_folder(const fs::path& target) {
    const fs::path folder = folder_of(target);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself has already happened
    ::close(fd);
}

// In a folder with the sticky bit (/tmp) only the file's owner, the
// folder's owner or root may replace a file: the rename over another user's
// file would fail only after the essay was paid for.
bool replace_forbidden(const fs::path& target, const struct stat& file) {
    const uid_t me = ::geteuid();
    if (me == 0 || file.st_uid == me) return false;
    struct stat folder {};
    if (::stat(folder_of(target).c_str(), &folder) != 0) return false;
    return (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != me;
}

// Why the essay cannot go to `path`, or empty: an existing path must be a
// regular file (after following symbolic links) that this user may replace.
std::string output_path_problem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A new file is fine; a missing folder or a long name are for the
        // folder and name checks to word.
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? std::string() : std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) return "it is " + file_kind_name(status.st_mode) + ", not a regular file";
    if (replace_forbidden(path, status)) {
        return "it is another user's file, in a folder where only its owner may replace it";
    }
    return {};
}

// `path` with a symbolic link resolved to what it points to.
fs::path written_path(const std::string& path) {
    std::error_code error;
    fs::path target(path);
    if (fs::is_symlink(target, error)) {
        fs::path resolved = fs::weakly_canonical(target, error);
        if (!error) target = std::move(resolved);
    }
    return target;
}

void replace_file(const std::string& path, std::string_view content, std::optional<mode_t> mode,
                  const write_call& write_some) {
    if (path.empty()) fail(path, "no file name");
    const fs::path target = written_path(path);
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
    if (path.empty()) fail(path, "no file name");
    const fs::path target = written_path(path);
    if (const std::string problem = output_path_problem(target.string()); !problem.empty()) fail(path, problem);
    if (const std::string problem = folder_problem(folder_of(target)); !problem.empty()) {
        throw output_folder_unusable("cannot write " + in_quotes(path) + ": " + problem);
    }
    if (const std::string problem = name_problem(target); !problem.empty()) fail(path, problem);
}

void check_output_folder(const std::string& folder) {
    if (const std::string problem = folder_problem(folder); !problem.empty()) {
        throw output_folder_unusable("cannot write the essays: " + problem);
    }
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

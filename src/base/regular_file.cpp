/*
 * Reads a whole regular file into memory within a byte limit and reports file errors through the
 * result's fields. The type check and the reads use the same descriptor, so a path that is
 * replaced meanwhile cannot swap in another file between them.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "base/unique_fd.h"

namespace velloquin {

bool regular_file_text::regular() const { return S_ISREG(kind); }

regular_file_text read_regular_file(const std::string& path, std::size_t max_bytes) {
    regular_file_text file;
    const unique_fd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0) {
        file.error = errno != 0 ? errno : EIO;
        // A socket cannot be opened at all (ENXIO): say what it is instead.
        if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            file.error = 0;
            file.kind = status.st_mode;
        }
        return file;
    }
    file.kind = status.st_mode;
    // `error` stays 0 here; the caller tells this case by `kind`.
    if (!file.regular()) return file;
    if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) {
        file.too_large = true;
        return file;
    }
    // One byte more than allowed: with a limit of 10, an eleventh byte read proves the file too
    // large without reading the rest.
    std::string bytes(max_bytes + 1, '\0');
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t got = ::read(opened.get(), bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            file.error = errno;
            return file;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    file.too_large = size > max_bytes;  // it grew while being read
    if (!file.too_large) {
        bytes.resize(size);
        file.bytes = std::move(bytes);
    }
    return file;
}

}  // namespace velloquin

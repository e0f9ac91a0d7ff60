/*
 * Writes from a view that shrinks by what each call took, until it is empty; the overload without
 * a callback hands the same loop ::write.
 */
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace velloquin {

int write_all(int fd, std::string_view bytes, const write_call& write_some) {
    while (!bytes.empty()) {
        const ssize_t written = write_some(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A zero return is no error and sets no errno, yet trying again could loop forever on the
        // same bytes.
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int write_all(int fd, std::string_view bytes) {
    return write_all(fd, bytes, [](int to, const char* data, std::size_t size) { return ::write(to, data, size); });
}

}  // namespace velloquin

/*
 * Moves, gives up and closes the held descriptor, with -1 standing for none.
 */
#include "base/unique_fd.h"

#include <unistd.h>

namespace velloquin {

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and keep -1.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int unique_fd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void unique_fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace velloquin

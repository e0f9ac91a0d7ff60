/*
 * Turns the file type bits of a mode into a phrase for messages, testing one type after another
 * and falling back to a general phrase.
 */
#include "base/file_kind.h"

#include <sys/stat.h>

namespace velloquin {

std::string file_kind_name(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

}  // namespace velloquin

/*
 * Opens through /proc because a duplicate would share the original's status flags.
 */
#include "terminal/runtime/reopen.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace searchbox::runtime {

int reopenNonBlocking(int fd, int accessMode) {
    struct stat info = {};
    if (::fstat(fd, &info) != 0) return -1;
    if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // With O_NONBLOCK, a write-only open of a pipe without readers fails instead of waiting.
    return ::open(path.c_str(), accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace searchbox::runtime

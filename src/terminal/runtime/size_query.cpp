/*
 * Asks the kernel for a terminal's size, columns before rows; a failed ioctl comes back as its
 * errno.
 */
#include "terminal/runtime/size_query.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace searchbox::runtime {

using namespace searchbox::core;

Result<WindowSizeMsg> queryWindowSize(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return systemError(errno);
    return WindowSizeMsg{size.ws_col, size.ws_row};
}

}  // namespace searchbox::runtime

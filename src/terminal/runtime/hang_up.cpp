#include "terminal/runtime/hang_up.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace searchbox::runtime {

using namespace searchbox::core;

bool isHangUp(int errnum, int fd) {
    if (errnum != EIO) return false;
    // Job control fails a read or write with EIO only for a process in the background; a
    // terminal that is gone (or not ours to control) has no foreground group to tell.
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground < 0 || foreground == ::getpgrp();
}

bool terminalGone(int fd) {
    termios attributes{};
    return ::ioctl(fd, TCGETS, &attributes) != 0 && errno == EIO;
}

}  // namespace searchbox::runtime

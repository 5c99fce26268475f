#include "terminal/runtime/hang_up.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

namespace sb::terminal {

bool isHangUp(int errnum, int fd) {
    return errnum == EIO && terminalGone(fd);
}

bool terminalGone(int fd) {
    termios attributes{};
    return ::ioctl(fd, TCGETS, &attributes) != 0 && errno == EIO;
}

}  // namespace sb::terminal

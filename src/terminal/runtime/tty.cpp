#include "terminal/runtime/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace sb::terminal {

Result<std::unique_ptr<InputTerminal>> InputTerminal::choose() {
    if (isTerminal(STDIN_FILENO))
        return std::unique_ptr<InputTerminal>(new InputTerminal(STDIN_FILENO, false));
    const int fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return wrapError("could not open a new TTY",
                         wrapError("open /dev/tty", systemError(errno)));
    }
    return std::unique_ptr<InputTerminal>(new InputTerminal(fd, true));
}

InputTerminal::~InputTerminal() {
    close();
}

Status InputTerminal::enterRawMode() {
    termios attrs{};
    if (::ioctl(fd_, TCGETS, &attrs) != 0)
        return wrapError("error entering raw mode", systemError(errno));
    saved_ = attrs;
    ::cfmakeraw(&attrs);
    if (::ioctl(fd_, TCSETS, &attrs) != 0)
        return wrapError("error entering raw mode", systemError(errno));
    raw_ = true;
    return std::nullopt;
}

void InputTerminal::restore() {
    if (!raw_) return;
    raw_ = false;
    ::ioctl(fd_, TCSETS, &saved_);
}

void InputTerminal::close() {
    if (opened_ && fd_ >= 0) ::close(fd_);
    opened_ = false;
}

}  // namespace sb::terminal

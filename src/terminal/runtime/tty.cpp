/*
 * Finds a terminal to read keys from and switches it between its own attributes and raw mode.
 * choose() makes the object, enterRawMode() fills saved_ and sets raw_, and the later mode changes
 * work from those two: the raw attributes are not stored but made again from saved_ with
 * cfmakeraw. The destructor only closes the descriptor, so the attributes must be given back
 * before it runs.
 */
#include "terminal/runtime/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace searchbox::runtime {

using namespace searchbox::core;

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

namespace {

bool sameAttributes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

}  // namespace

bool InputTerminal::stillRaw() const {
    termios now{};
    // Unreadable attributes count as changed: restoreUnlessChanged() then leaves the terminal
    // alone, and enterRawModeAgain() tries to set it.
    if (::ioctl(fd_, TCGETS, &now) != 0) return false;
    termios raw = saved_;
    ::cfmakeraw(&raw);
    return sameAttributes(now, raw);
}

bool InputTerminal::enterRawModeAgain() {
    // With raw_ false the attributes are read anew; the Status is empty on success, hence the
    // negation.
    if (!raw_) return !enterRawMode();
    if (stillRaw()) return false;
    termios raw = saved_;
    ::cfmakeraw(&raw);
    return ::ioctl(fd_, TCSETS, &raw) == 0;
}

void InputTerminal::restoreUnlessChanged() {
    if (!raw_) return;
    if (stillRaw()) {
        restore();
        return;
    }
    // Other attributes are in place by now: clearing raw_ makes a later restore() do nothing, so
    // they stay.
    raw_ = false;
}

bool InputTerminal::inForeground() const {
    const pid_t group = ::tcgetpgrp(fd_);
    return group >= 0 && group == ::getpgrp();
}

bool InputTerminal::inBackground() const {
    const pid_t group = ::tcgetpgrp(fd_);
    // A failed tcgetpgrp gives -1, so this and inForeground() can both be false at once.
    return group > 0 && group != ::getpgrp();
}

void InputTerminal::close() {
    if (opened_ && fd_ >= 0) ::close(fd_);
    opened_ = false;
}

}  // namespace searchbox::runtime

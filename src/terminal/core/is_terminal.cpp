#include "terminal/core/is_terminal.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace sb::terminal {

bool isTerminal(int fd) {
    termios attributes{};
    return ::ioctl(fd, TCGETS, &attributes) == 0;
}

}  // namespace sb::terminal

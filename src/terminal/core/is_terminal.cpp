#include "searchbox/core/is_terminal.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace searchbox::core {

bool isTerminal(int fd) {
    termios attributes{};
    return ::ioctl(fd, TCGETS, &attributes) == 0;
}

}  // namespace searchbox::core

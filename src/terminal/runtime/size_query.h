// The size query: the window size of standard output's terminal (TIOCGWINSZ), as a window-size
// event or the system's reason for the failure.
#pragma once

#include "terminal/core/error.h"
#include "terminal/core/window_size.h"

namespace sb::terminal {

Result<WindowSizeMsg> queryWindowSize(int fd);

}  // namespace sb::terminal

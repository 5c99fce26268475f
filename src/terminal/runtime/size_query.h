// The size query: the window size of standard output's terminal (TIOCGWINSZ), as a window-size
// event or the system's reason for the failure.
#pragma once

#include "searchbox/core/error.h"
#include "searchbox/core/window_size.h"

namespace searchbox::runtime {

using namespace searchbox::core;

Result<WindowSizeMsg> queryWindowSize(int fd);

}  // namespace searchbox::runtime

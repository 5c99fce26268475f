// The error of a terminal that has gone (its window closed, its ssh connection dropped): reads
// of it find end of input or fail with EIO, writes to it fail with EIO. Whoever finds it first
// reports it; the run ends on it.
#pragma once

#include "searchbox/core/error.h"

namespace searchbox::runtime {

using namespace searchbox::core;

inline Error terminalHungUp() {
    return Error{"the terminal hung up"};
}

// Whether a read or write of the terminal `fd` that failed with `errnum` found it gone. EIO
// alone is not enough: a read from a background process group that ignores SIGTTIN (or is
// orphaned) fails with it too, on a terminal that is very much alive. From the foreground, EIO
// means the other side has closed: the hang-up itself may still be on its way, so the terminal
// may answer requests for a moment yet.
bool isHangUp(int errnum, int fd);
// Whether the terminal `fd` has hung up: it fails every request with EIO.
bool terminalGone(int fd);

}  // namespace searchbox::runtime

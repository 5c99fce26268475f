// A second, non-blocking opening of what a descriptor refers to, through /proc/self/fd, so that
// waits on it can be bounded without setting O_NONBLOCK on a description that others share (the
// shell's terminal would stay non-blocking after we exit). Never changes the descriptor given.
#pragma once

namespace searchbox::runtime {

// A new descriptor (close on exec, no controlling terminal taken) for the terminal or pipe
// behind fd, opened with `accessMode` (O_RDONLY or O_WRONLY) and O_NONBLOCK; -1 when fd is
// neither, or it cannot be opened again (no /proc, a socket).
int reopenNonBlocking(int fd, int accessMode);

}  // namespace searchbox::runtime

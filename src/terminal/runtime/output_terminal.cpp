/*
 * Chooses the drawing descriptor once, at construction; a failed open throws nothing and leaves
 * the error in failure_.
 */
#include "terminal/runtime/output_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace searchbox::runtime {

using namespace searchbox::core;

OutputTerminal::OutputTerminal(bool drawOnTerminal) : fd_(STDOUT_FILENO) {
    if (!drawOnTerminal) return;
    const int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        failure_ =
            wrapError("could not open a new TTY", wrapError("open /dev/tty", systemError(errno)));
        return;
    }
    // Set only after a successful open, so the destructor leaves standard output open.
    fd_ = fd;
    owned_ = true;
}

OutputTerminal::~OutputTerminal() {
    if (owned_) ::close(fd_);
}

}  // namespace searchbox::runtime

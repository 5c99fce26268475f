/*
 * Sends bytes to the descriptor under one mutex; the locking methods pass on to writeHeld, which
 * relies on its caller holding the lock.
 */
#include "terminal/terminal_output.h"

#include <unistd.h>

#include <cerrno>

namespace sb::terminal {

void TerminalOutput::writeHeld(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

void TerminalOutput::write(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeHeld(bytes);
}

void TerminalOutput::writePaint(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested under the lock, so a paint that waited during a fault report sees the halt.
    if (halted_) return;
    writeHeld(bytes);
}

}  // namespace sb::terminal

// The input terminal: standard input when it is a terminal, else /dev/tty opened for reading;
// raw mode as cfmakeraw sets it, with the attributes kept to restore at the end. Owns /dev/tty
// when it opened it; never writes to any terminal.
#pragma once

#include <termios.h>

#include <memory>

#include "terminal/core/error.h"
#include "terminal/core/is_terminal.h"

namespace sb::terminal {

class InputTerminal {
  public:
    // Standard input, or /dev/tty: "could not open a new TTY: open /dev/tty: <reason>".
    static Result<std::unique_ptr<InputTerminal>> choose();
    ~InputTerminal();
    InputTerminal(const InputTerminal&) = delete;
    InputTerminal& operator=(const InputTerminal&) = delete;

    int fd() const { return fd_; }

    // Keeps the attributes and sets raw mode at once: "error entering raw mode: <reason>".
    Status enterRawMode();
    // Sets the kept attributes back (TCSETS), if raw mode was entered; failures are ignored.
    void restore();
    // Closes /dev/tty if it was opened.
    void close();

  private:
    InputTerminal(int fd, bool opened) : fd_(fd), opened_(opened) {}
    int fd_;
    bool opened_;
    bool raw_ = false;
    termios saved_{};
};

}  // namespace sb::terminal

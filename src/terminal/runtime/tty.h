// The input terminal: standard input when it is a terminal, else /dev/tty opened for reading;
// raw mode as cfmakeraw sets it, with the attributes kept to restore at the end. Owns /dev/tty
// when it opened it; never writes to any terminal.
#pragma once

#include <termios.h>

#include <memory>

#include "searchbox/core/error.h"
#include "searchbox/core/is_terminal.h"

namespace searchbox::runtime {

using namespace searchbox::core;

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
    // The same, but only while the terminal still has our raw mode: from the background, a
    // terminal whose shell has set its own attributes meanwhile keeps them.
    void restoreUnlessChanged();
    // After the process was stopped and continued: raw mode again, with the attributes kept
    // anew if they were given back (the shell's may have changed meanwhile), else as kept at the
    // start. False when the terminal was in raw mode all along (nothing changed it) or cannot be
    // set.
    bool enterRawModeAgain();
    // The attributes to give back, as kept.
    const termios& kept() const { return saved_; }
    // Whether this process's group is the terminal's foreground group (false when the terminal
    // has gone): only then may it take the terminal without being stopped.
    bool inForeground() const;
    // Whether the terminal is this process's controlling terminal and its foreground is another
    // group: then changing its attributes would stop the process. False for a terminal that is
    // not ours to control, or has no foreground group, whose attributes anyone may set.
    bool inBackground() const;
    // Closes /dev/tty if it was opened.
    void close();

  private:
    InputTerminal(int fd, bool opened) : fd_(fd), opened_(opened) {}
    // The terminal has the raw mode made from the kept attributes.
    bool stillRaw() const;
    int fd_;
    bool opened_;
    bool raw_ = false;
    termios saved_{};
};

}  // namespace searchbox::runtime

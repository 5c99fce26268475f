// Running the terminal runner with a test model in a forked child under a pseudo-terminal, the
// way main runs it, and the job control that some tests need around such a child: a background
// process group of the terminal's session, or a foreground job whose stops are reported as a
// shell sees them. Only for the child side of a PtySession; never touches the test's terminal.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "searchbox/runtime/runner.h"
#include "support/pty_session.h"

namespace searchbox::test {

// Everything the start of a run writes before its first paint, in order.
inline constexpr std::string_view kStartSequences =
    "\x1b[?25l"                          // hide the cursor
    "\x1b[?1049h\x1b[2J\x1b[H\x1b[?25l"  // alternate screen
    "\x1b[?2004h"                        // bracketed paste
    "\x1b[?7l";                          // autowrap off

// Everything the end of a run writes after its last paint, in order.
inline constexpr std::string_view kEndSequences =
    "\x1b[2K\r"                          // clear the last line
    "\x1b[?2004l"                        // bracketed paste off
    "\x1b[?25h"                          // show the cursor
    "\x1b[?1002l\x1b[?1003l\x1b[?1006l"  // mouse reporting off
    "\x1b[?7h"                           // autowrap on
    "\x1b[?1049l\x1b[?25h";              // leave the alternate screen

// A terminal type that needs no colour probe.
PtyOptions quietTerminal();

// The attributes of a newly made pseudo-terminal: what a terminal given back must equal.
std::optional<termios> freshTerminalAttributes();

// Whether the attributes are those of raw mode: no echo, no canonical input, no signal keys.
bool isRaw(const termios& attributes);

// Runs the model as main does, writing "Error: <text>" and LF to standard output after a failed
// run; returns the exit status main would have.
template <class Model>
int runAsMain(Model start) {
    runtime::RunResult<Model> result =
        runtime::run(std::move(start), runtime::RunOptions{.altScreen = true});
    if (!result.error) return 0;
    const std::string line = "Error: " + result.error->text + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    return 1;
}

// Reads the descriptor until its end.
std::string readToEnd(int fd);
// One line from the descriptor, without its LF; nothing when the time runs out or the writer
// has gone first.
std::optional<std::string> readLine(int fd,
                                    std::chrono::milliseconds timeout = PtySession::kPatience);

// For a child that leads the terminal's session: runs body in a new process group of the same
// session, in the background, with SIGTTIN and SIGTTOU ignored, so that setting attributes and
// writing work while every read of the terminal fails with EIO. Returns body's exit status (128
// plus the signal number when a signal ended it).
int runInBackgroundGroup(const std::function<int()>& body);

// For a child that leads the terminal's session: runs body as the terminal's foreground job, in
// a process group of its own whose parent is in the same session, as under a shell, so that stop
// signals take effect. Writes "pid <n>" once, then "stopped <signo>" and "continued" as they
// happen, each on a line of its own, to reportFd. Returns body's exit status as above.
int runAsForegroundJob(const std::function<int()>& body, int reportFd);

}  // namespace searchbox::test

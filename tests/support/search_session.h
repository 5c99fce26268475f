// What the end-to-end tests of the program share: where the box and its field sit on an 80x24
// terminal, session options that let none of the test's own environment reach what the program
// reads (colour level, background query, clipboard choice), the program started and waited for
// until its box shows, the checks of how a run ended and what it left on its terminal, and a
// running process's peak memory. Never changes the test process's own environment, only the
// entries handed to the child; the sessions it starts belong to the caller.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"
#include "support/vterm_screen.h"

namespace searchbox::test {

// The terminal the box is laid out on.
inline constexpr int kColumns = 80;
inline constexpr int kRows = 24;
// The field's line is the box's second row (index 1); its value starts after 21 spaces, the
// border, one space and "> ".
inline constexpr int kFieldRow = 1;
inline constexpr int kValueColumn = 21 + 1 + 1 + 2;
// The box's top-left corner, ┏, as the program writes it.
inline constexpr std::string_view kBoxCorner = "\xe2\x94\x8f";

// Options for the program at kColumns x kRows with every variable the colour level, the
// background query and the clipboard choice read unset (PATH is inherited: tests that need a
// fake program set it), TERM set to `term` (left unset without one), then `settings` applied in
// order ("NAME=value" sets, "NAME" unsets). A CI run, a true-colour terminal or a Wayland session
// around the test thus changes nothing in the child.
PtyOptions isolatedOptions(std::optional<std::string_view> term,
                           const std::vector<std::string>& settings = {});

// The same with tmux's TERM, which the background query skips: the program's first bytes are
// its own.
PtyOptions quietOptions(const std::vector<std::string>& settings = {});

// Starts argv (the program itself unless told otherwise) under a pseudo-terminal and waits until
// the field shows the placeholder, the output played on `screen` meanwhile. Null, with the
// failure added to the test, when no pseudo-terminal could be made or the box never came.
std::unique_ptr<PtySession> startShown(const PtyOptions& options, VtermScreen& screen,
                                       const std::vector<std::string>& argv = {SEARCHBOX_BINARY});

// Each of these reads the output and plays it on `screen` until what it waits for shows; false
// when the patience runs out or the program ends first. The field's line holding `text`:
bool waitForField(PtySession& session, VtermScreen& screen, std::string_view text,
                  std::chrono::milliseconds patience = PtySession::kPatience);
// The box's top-left corner in `column` of the first row:
bool waitForBoxAt(PtySession& session, VtermScreen& screen, int column);

// Whether the output ends with a whole paint, so that none is half read: every paint ends by
// putting the cursor on the frame's last row, CSI <rows> ; H.
bool endsWithWholePaint(std::string_view output);

// Waits until the program has taken the terminal over (raw mode), for a run whose output does
// not show on the terminal; false when that never comes or the program ends first.
bool waitForRawMode(PtySession& session);

// How a run must have ended.
struct ExpectedEnd {
    int code = 0;  // the exit status
    // When not empty, the run died of one of these signals instead of exiting.
    std::vector<int> signals = {};
    // What follows the end's sequences at the very end of the terminal's output; unset where the
    // terminal never sees the end (standard output a file or a pipe).
    std::optional<std::string_view> afterEnd = "";
    std::chrono::milliseconds patience = PtySession::kPatience;
};

// Waits for the run to end, then checks what every end must leave: the status, the terminal's
// attributes equal to a fresh terminal's, and the end's sequences last on the terminal. Every
// part that is wrong is in the failure's message.
::testing::AssertionResult endedAndGaveBack(PtySession& session, const ExpectedEnd& expected = {});

// The terminal's attributes equal to a fresh terminal's; the failure tells a terminal left raw.
::testing::AssertionResult attributesGivenBack(const PtySession& session);

// "exited with 0", "died of signal 15", or "still running" when there is no status yet.
std::string describe(const std::optional<ExitStatus>& status);

// The last `count` bytes of the output, quoted as a failure message shows them.
std::string lastOf(std::string_view output, std::size_t count = 400);

// The peak resident set of a live process in KiB, from VmHWM in /proc/<pid>/status; none when
// the process has gone or the line cannot be read.
std::optional<long> peakResidentKiB(pid_t pid);

}  // namespace searchbox::test

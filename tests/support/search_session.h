// What the end-to-end tests of the program share: where the box and its field sit on an 80x24
// terminal, session options that let none of the test's own environment reach what the program
// reads (colour level, background query, clipboard choice), and a running process's peak memory.
// Owns no process and no terminal; never changes the test process's own environment, only the
// entries handed to the child.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"

namespace sb::test {

// The terminal the box is laid out on.
inline constexpr int kColumns = 80;
inline constexpr int kRows = 24;
// The field's line is the box's second row (index 1); its value starts after 21 spaces, the
// border, one space and "> ".
inline constexpr int kFieldRow = 1;
inline constexpr int kValueColumn = 21 + 1 + 1 + 2;

// Options for the program at kColumns x kRows with every variable the colour level, the
// background query and the clipboard choice read unset (PATH is inherited: tests that need a
// fake program set it), TERM set to `term` (left unset without one), then `settings` applied in
// order ("NAME=value" sets, "NAME" unsets). A CI run, a true-colour terminal or a Wayland session
// around the test thus changes nothing in the child.
PtyOptions isolatedOptions(std::optional<std::string_view> term,
                           const std::vector<std::string>& settings = {});

// The peak resident set of a live process in KiB, from VmHWM in /proc/<pid>/status; none when
// the process has gone or the line cannot be read.
std::optional<long> peakResidentKiB(pid_t pid);

}  // namespace sb::test

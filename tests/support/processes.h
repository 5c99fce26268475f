// What the process table says about processes a test watches: whether one still runs, and which
// processes of a group do. Reads /proc only; signals nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace searchbox::test {

// Whether the process runs; one that has ended and waits to be reaped does not.
bool processRuns(pid_t pid);

// The running processes whose process group is `group`.
std::vector<pid_t> runningInGroup(pid_t group);

// Waits up to `patience` until neither the process nor any of its group runs; true once so.
bool waitUntilGone(pid_t pid, std::chrono::milliseconds patience);

// The pid written whole in a file (0 when there is none yet).
pid_t pidInFile(const std::string& path);

}  // namespace searchbox::test

// The child processes that commands start, kept where the end of a run reaches them so that none
// outlives the run: a fixed table of atomics, which a signal handler may walk. Starts no process;
// signals and reaps only the children in the table, and only through the calls below.
#pragma once

#include <sys/types.h>

namespace searchbox::core {

// The place of one child in the table, held by the command that starts the child and waits for
// it. The rules for that command:
// - take the place before starting the child, and start it only if `reserve` succeeded;
// - start it as the leader of a process group of its own, so that its own children end with it;
// - keep every signal blocked on the starting thread from `reserve` until `started`, so that an
//   ending signal handled meanwhile on another thread waits for the pid instead of missing it;
// - signal the child only while `holds`, and reap it only after `release` succeeded: once the
//   end of a run has taken the child over, that end alone signals and reaps it.
class ChildProcessSlot {
  public:
    ChildProcessSlot() = default;
    // A place whose child never started is freed; one still holding a child is left to the end
    // of the run.
    ~ChildProcessSlot();
    ChildProcessSlot(const ChildProcessSlot&) = delete;
    ChildProcessSlot& operator=(const ChildProcessSlot&) = delete;

    // Takes a free place: false when there is none, or when the process is ending (an ending
    // signal has killed the children) and no child may start any more.
    bool reserve();
    // The child runs as `pid`; 0 or less: it never started and the place is free again.
    void started(pid_t pid);
    // Whether the child is still the command's to signal.
    bool holds() const;
    // Takes the child out of the table before it is reaped: false when the end of a run took it
    // first (and reaps it).
    bool release();

  private:
    int index_ = -1;
    pid_t pid_ = 0;
};

// The end of a run: every child in the table asked to end (SIGTERM to its process group and to
// itself), killed after a short grace if it has not, and reaped. Returns once each is reaped, or
// after a bound of a second for one that does not die even of SIGKILL.
void endChildProcesses();

// Async-signal-safe, for a handler whose process is about to end: SIGKILL to every child in the
// table and to its process group, and no place for a child from now on; nothing is waited for or
// reaped.
void killChildProcesses();

}  // namespace searchbox::core

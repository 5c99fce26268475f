#include "searchbox/core/child_processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace searchbox::core {
namespace {

// Far more than the commands of a run ever start at once (they run on a handful of workers).
constexpr int kPlaces = 64;
constexpr pid_t kFree = 0;
constexpr pid_t kStarting = -1;  // taken, the child not started yet

// Zero-initialised before any code runs: free places, whenever a signal comes.
std::array<std::atomic<pid_t>, kPlaces> gPlaces;
static_assert(std::atomic<pid_t>::is_always_lock_free, "walked by signal handlers");
// Set once the process is ending: a command freed by the kill of its child must not start
// another one in the moments before the process ends.
std::atomic<bool> gClosed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set by signal handlers");

constexpr long kStepNanoseconds = 1'000'000;
// How long an end waits, in steps, for children being started, then for asked children to end,
// then for killed ones to be reapable.
constexpr int kStartSteps = 1000;
constexpr int kGraceSteps = 200;
constexpr int kKillSteps = 1000;

void sleepStep() {
    timespec left{0, kStepNanoseconds};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void signalChild(pid_t pid, int signo) {
    ::kill(-pid, signo);  // its group, with what it started; none if it left the group
    ::kill(pid, signo);
}

// Ended, reaped already, or not ours at all: nothing left to wait for. Reaps nothing.
bool hasEnded(pid_t pid) {
    siginfo_t info = {};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == pid;
}

// The children in the table now, each at its place (0 where there is none). Waits, a bounded
// time, for those being started: their starting threads have every signal blocked, so they are
// never the thread that waits here.
void childrenNow(std::array<pid_t, kPlaces>& children) {
    int steps = 0;
    for (int i = 0; i < kPlaces; ++i) {
        pid_t pid = gPlaces[i].load();
        while (pid == kStarting && steps < kStartSteps) {
            sleepStep();
            ++steps;
            pid = gPlaces[i].load();
        }
        children[i] = pid > 0 ? pid : 0;
    }
}

// Waits up to `steps` for every child left in `children` to end; 0 marks one that has.
void waitForEnds(std::array<pid_t, kPlaces>& children, int steps) {
    for (int step = 0;; ++step) {
        bool waiting = false;
        for (pid_t& pid : children) {
            if (pid != 0 && hasEnded(pid)) pid = 0;
            waiting = waiting || pid != 0;
        }
        if (!waiting || step == steps) return;
        sleepStep();
    }
}

}  // namespace

bool ChildProcessSlot::reserve() {
    if (index_ >= 0) return true;
    for (int i = 0; i < kPlaces; ++i) {
        pid_t expected = kFree;
        if (!gPlaces[i].compare_exchange_strong(expected, kStarting)) continue;
        // Taken before the look at the flag, and the kill sets the flag before it walks the
        // table: it either sees this place or is seen here.
        if (gClosed.load()) {
            gPlaces[i].store(kFree);
            return false;
        }
        index_ = i;
        return true;
    }
    return false;
}

ChildProcessSlot::~ChildProcessSlot() {
    if (index_ >= 0 && pid_ == 0) gPlaces[index_].store(kFree);
}

void ChildProcessSlot::started(pid_t pid) {
    if (index_ < 0) return;
    pid_ = pid > 0 ? pid : 0;
    gPlaces[index_].store(pid_ > 0 ? pid_ : kFree);
    if (pid_ == 0) index_ = -1;
}

bool ChildProcessSlot::holds() const {
    return index_ >= 0 && pid_ > 0 && gPlaces[index_].load() == pid_;
}

bool ChildProcessSlot::release() {
    if (index_ < 0 || pid_ <= 0) return false;
    pid_t expected = pid_;
    const bool released = gPlaces[index_].compare_exchange_strong(expected, kFree);
    index_ = -1;
    return released;
}

void endChildProcesses() {
    std::array<pid_t, kPlaces> children{};
    childrenNow(children);
    const std::array<pid_t, kPlaces> all = children;
    for (int i = 0; i < kPlaces; ++i)
        if (all[i] != 0 && gPlaces[i].load() == all[i]) signalChild(all[i], SIGTERM);
    waitForEnds(children, kGraceSteps);
    // What is left of each group goes now, with each child that has not ended; a child is only
    // signalled while the table holds it, for its command may have reaped it meanwhile.
    for (int i = 0; i < kPlaces; ++i) {
        if (all[i] == 0 || gPlaces[i].load() != all[i]) continue;
        ::kill(-all[i], SIGKILL);
        if (children[i] != 0) ::kill(all[i], SIGKILL);
    }
    waitForEnds(children, kKillSteps);
    // Each is reaped by whoever takes it out of the table: here, or its command if it got there
    // first.
    for (int i = 0; i < kPlaces; ++i) {
        pid_t expected = all[i];
        if (expected == 0 || !hasEnded(expected)) continue;
        if (gPlaces[i].compare_exchange_strong(expected, kFree))
            ::waitpid(all[i], nullptr, WNOHANG);
    }
}

void killChildProcesses() {
    gClosed.store(true);
    std::array<pid_t, kPlaces> children{};
    childrenNow(children);
    for (const pid_t pid : children)
        if (pid != 0) signalChild(pid, SIGKILL);
}

}  // namespace searchbox::core

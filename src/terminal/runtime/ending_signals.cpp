#include "terminal/runtime/ending_signals.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "searchbox/core/child_processes.h"
#include "terminal/core/write_all.h"
#include "terminal/runtime/signal_action.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

// The end's sequences are a few dozen bytes; the room is generous.
constexpr std::size_t kMostSequenceBytes = 256;
constexpr auto kWritePatience = std::chrono::milliseconds(1000);
constexpr long kPauseNanoseconds = 10'000'000;

// What the handler gives back. Written only while disarmed, read only while armed.
struct GiveBack {
    int outputFd = -1;
    char sequences[kMostSequenceBytes] = {};
    std::size_t size = 0;
    bool pause = false;
    int inputFd = -1;
    termios attributes{};
};
GiveBack gGiveBack;
std::atomic<bool> gArmed{false};

// Once for the process: the first handler gives the terminal back, any other waits for it.
enum : int { kIdle, kGivingBack, kGivenBack };
std::atomic<int> gState{kIdle};

void sleepNanoseconds(long nanoseconds) {
    timespec left{0, nanoseconds};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void giveBack() {
    // From the background, a terminal write or attribute change would stop the process instead
    // of letting it end.
    setDisposition(SIGTTOU, SIG_IGN);
    setDisposition(SIGTTIN, SIG_IGN);
    const GiveBack& g = gGiveBack;
    // writeUntil allocates nothing and calls only write, poll and the monotonic clock.
    writeUntil(g.outputFd, std::string_view(g.sequences, g.size),
               WriteClock::now() + kWritePatience);
    if (g.pause) sleepNanoseconds(kPauseNanoseconds);
    ::ioctl(g.inputFd, TCSETS, &g.attributes);
}

void giveBackOnce() {
    int expected = kIdle;
    if (gState.compare_exchange_strong(expected, kGivingBack)) {
        if (gArmed.load()) giveBack();
        gState.store(kGivenBack);
        return;
    }
    // Another thread is at it: the process must not end before it is done. Its write gives up
    // after a second, so the wait is bounded.
    for (int waited = 0; waited < 1500 && gState.load() == kGivingBack; ++waited)
        sleepNanoseconds(1'000'000);
}

void onEndingSignal(int signo) {
    const int saved = errno;
    killChildProcesses();
    giveBackOnce();
    setDisposition(signo, SIG_DFL);
    // The signal is blocked while its handler runs: raised again, it ends the process as soon
    // as the handler returns. A fault would come back anyway when the instruction runs again.
    ::raise(signo);
    errno = saved;
}

}  // namespace

std::vector<int> EndingSignals::candidates() {
    std::vector<int> signals = {SIGHUP,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGSTKFLT,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) signals.push_back(signo);
    return signals;
}

EndingSignals::EndingSignals() {
    const std::vector<int> signals = candidates();
    // A fault from running out of stack can only be handled on a stack of its own: this
    // thread's is signalStack_, every runtime thread has one of its own.
    struct sigaction handler = signalAction(onEndingSignal, SA_ONSTACK);
    // While one of them is handled, the others wait, so that the thread giving the terminal back
    // is never ended half way by another.
    for (const int signo : signals) sigaddset(&handler.sa_mask, signo);
    gState.store(kIdle);
    for (const int signo : signals) {
        struct sigaction current = {};
        if (::sigaction(signo, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        if (::sigaction(signo, &handler, nullptr) == 0) installed_.push_back({signo, current});
    }
}

EndingSignals::~EndingSignals() {
    for (const Saved& saved : installed_) ::sigaction(saved.signo, &saved.action, nullptr);
    disarm();
}

void EndingSignals::arm(int outputFd, std::string_view sequences, bool pause, int inputFd,
                        const termios& attributes) {
    // A handler giving the terminal back reads what was armed: the process is ending anyway.
    if (gState.load() != kIdle) return;
    gArmed.store(false);
    GiveBack& g = gGiveBack;
    g.outputFd = outputFd;
    g.size = std::min(sequences.size(), sizeof g.sequences);
    std::memcpy(g.sequences, sequences.data(), g.size);
    g.pause = pause;
    g.inputFd = inputFd;
    g.attributes = attributes;
    gArmed.store(true);
}

void EndingSignals::disarm() {
    gArmed.store(false);
}

}  // namespace searchbox::runtime

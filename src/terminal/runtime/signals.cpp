#include "terminal/runtime/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>

#include "terminal/runtime/signal_action.h"
#include "terminal/runtime/thread.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

constexpr char kInterrupt = 'I';
constexpr char kTerminate = 'T';
constexpr char kResize = 'W';
constexpr char kSuspend = 'Z';
constexpr char kContinue = 'C';
// How often the foreground is looked for while the terminal waits to be taken again.
constexpr int kForegroundCheckMs = 100;

// The pipe outlives every run: a handler that fires while a run ends still writes to an open
// descriptor. Made once per process, never closed.
int gPipe[2] = {-1, -1};
int gPipeError = 0;
std::once_flag gPipeOnce;

struct sigaction gOldInt;
struct sigaction gOldTerm;
struct sigaction gOldWinch;
struct sigaction gOldTstp;
struct sigaction gOldCont;
// Stops and continues by their net state: a SIGTSTP caught and not yet acted on, cleared by a
// later SIGCONT as the kernel clears a pending stop; the SIGCONT caught so far, so that the
// watcher can tell whether its own stop happened; and whether SIGINT or SIGTERM asked for the
// end, which drops a stop still to come.
std::atomic<bool> gStopPending{false};
std::atomic<unsigned> gContinues{0};
std::atomic<bool> gEndRequested{false};

void writeByte(char byte) {
    const int saved = errno;
    // A full pipe already holds a wake-up; dropping the byte loses nothing that matters.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

// The first SIGINT or SIGTERM is the only one watched: from here on either ends the process.
void onRequest(int signo) {
    setDisposition(SIGINT, SIG_DFL);
    setDisposition(SIGTERM, SIG_DFL);
    gEndRequested.store(true);
    writeByte(signo == SIGINT ? kInterrupt : kTerminate);
}

void onResize(int) {
    writeByte(kResize);
}

void onSuspend(int) {
    gStopPending.store(true);
    writeByte(kSuspend);
}

void onContinue(int) {
    gStopPending.store(false);
    gContinues.fetch_add(1);
    writeByte(kContinue);
}

// What the pipe holds now, all of it: a storm of signals is read in one go and acted on once.
template <class Each>
void drainPipe(Each each) {
    char bytes[256];
    for (;;) {
        const ssize_t n = ::read(gPipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) each(bytes[i]);
    }
}

void install(int signo, void (*handler)(int), struct sigaction* old) {
    setDisposition(signo, handler, old, SA_RESTART);
}

// SIGTSTP and SIGCONT are caught on the watcher thread alone, one at a time: their handlers then
// run in the order the signals came, and the kernel's own rule (a SIGCONT discards a pending
// stop, a stop a pending SIGCONT) keeps the net state right. On several threads at once a
// handler's note could land after that of a later signal.
sigset_t jobControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

void installJobControl(int signo, void (*handler)(int), struct sigaction* old) {
    struct sigaction action = signalAction(handler, SA_RESTART);
    action.sa_mask = jobControlSignals();
    ::sigaction(signo, &action, old);
}

// Stops the process as SIGTSTP's default does, so that the shell sees the usual stop; back
// once it continues.
void stopAsTheDefaultWould() {
    struct sigaction ours = {};
    setDisposition(SIGTSTP, SIG_DFL, &ours);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
}

void makePipe() {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipeError = errno;
}

}  // namespace

struct SignalWatch::State {
    Handlers handlers;
    int stopFd = -1;
    bool resizeWatched = false;
    bool jobControlWatched = false;
    bool suspendWatched = false;
    bool stopped = false;
    bool awaitingForeground = false;  // the last resume left the terminal to the shell
    unsigned seenContinues = 0;       // the watcher's: the SIGCONT it has followed
    sigset_t oldMask{};
    bool maskChanged = false;
    Thread thread;

    ~State() {
        if (stopFd >= 0) ::close(stopFd);
    }

    void watch() {
        const sigset_t jobControl = jobControlSignals();
        ::pthread_sigmask(SIG_UNBLOCK, &jobControl, nullptr);
        for (;;) {
            pollfd fds[2] = {{gPipe[0], POLLIN, 0}, {stopFd, POLLIN, 0}};
            // While the terminal waits to be taken again, the foreground is looked for now and
            // then: `fg` on a job that runs in the background sends no SIGCONT.
            const int ready = ::poll(fds, 2, awaitingForeground ? kForegroundCheckMs : -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || fds[1].revents != 0) return;
            if (ready == 0) {
                resume();
            } else {
                handleCaught();
            }
        }
    }

    // Everything queued at once: several SIGWINCH make one query, and since every signal writes
    // after it happened, at least one query follows the last of them. Stops and continues are
    // followed by their net state after the requests.
    void handleCaught() {
        bool resize = false;
        drainPipe([&](char byte) {
            if (byte == kInterrupt) call(handlers.interrupt);
            if (byte == kTerminate) call(handlers.terminate);
            if (byte == kResize) resize = true;
        });
        if (resize) call(handlers.resize);
        followJobControl();
    }

    // The end asked for gives the terminal back itself: a stop still to come is dropped.
    void followJobControl() {
        if (gEndRequested.load()) return;
        const unsigned continues = gContinues.load();
        if (gStopPending.exchange(false)) {
            seenContinues = continues;
            suspend(continues);
        } else if (continues != seenContinues) {
            seenContinues = continues;
            resume();
        }
    }

    static void call(const std::function<void()>& handler) {
        if (handler) handler();
    }

    void suspend(unsigned continuesBefore) {
        call(handlers.suspend);
        // A SIGCONT that came while the terminal was given back overtook the stop, which is
        // dropped as the kernel drops it: the next round sees the continue and takes the
        // terminal again. An end asked for meanwhile needs no stop either.
        if (gEndRequested.load() || gContinues.load() != continuesBefore) return;
        stopAsTheDefaultWould();
        // A stop that happened was ended by a SIGCONT, which the next round sees; one that did
        // not (the system drops stops of a group no shell waits for) is resumed here.
        if (gContinues.load() == continuesBefore) resume();
    }

    void resume() {
        if (handlers.resume) awaitingForeground = !handlers.resume();
    }
};

Result<std::unique_ptr<SignalWatch>> SignalWatch::start(Handlers handlers) {
    std::call_once(gPipeOnce, makePipe);
    if (gPipeError != 0) return wrapError("error watching signals", systemError(gPipeError));
    // Bytes left over from an earlier run in this process belong to nobody.
    drainPipe([](char) {});
    gStopPending.store(false);
    gEndRequested.store(false);
    auto state = std::make_shared<State>();
    state->seenContinues = gContinues.load();
    state->handlers = std::move(handlers);
    install(SIGINT, onRequest, &gOldInt);
    install(SIGTERM, onRequest, &gOldTerm);
    // Unblocked once their handlers are in, so that one the launcher held back is caught now;
    // SIGTSTP and SIGCONT blocked here and unblocked by the watcher alone. The threads of the run
    // inherit the mask from here.
    if (::pthread_sigmask(SIG_SETMASK, nullptr, &state->oldMask) == 0) {
        sigset_t mask = state->oldMask;
        for (const int signo : {SIGINT, SIGTERM, SIGWINCH}) sigdelset(&mask, signo);
        for (const int signo : {SIGTSTP, SIGCONT}) sigaddset(&mask, signo);
        state->maskChanged = ::pthread_sigmask(SIG_SETMASK, &mask, nullptr) == 0;
    }
    return std::unique_ptr<SignalWatch>(new SignalWatch(std::move(state)));
}

SignalWatch::Awaited SignalWatch::awaitReady(const std::function<bool()>& ready) {
    // Nothing is taken while it waits: a stop stops the process as it would any other, instead
    // of waiting, blocked, to stop it once the terminal is taken.
    const sigset_t jobControl = jobControlSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &jobControl, nullptr);
    std::optional<Awaited> awaited;
    while (!awaited) {
        if (ready()) {
            awaited = Awaited::Ready;
            break;
        }
        pollfd fd = {gPipe[0], POLLIN, 0};
        const int got = ::poll(&fd, 1, kForegroundCheckMs);
        if (got < 0 && errno != EINTR) awaited = Awaited::Ready;
        drainPipe([&](char byte) {
            if (awaited) return;
            if (byte == kInterrupt) awaited = Awaited::Interrupt;
            if (byte == kTerminate) awaited = Awaited::Terminate;
        });
    }
    ::pthread_sigmask(SIG_BLOCK, &jobControl, nullptr);
    return *awaited;
}

Status SignalWatch::startWatcher() {
    if (state_->thread.joinable() || state_->stopped) return std::nullopt;
    if (state_->stopFd < 0) state_->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (state_->stopFd < 0) return wrapError("error watching signals", systemError(errno));
    Result<Thread> thread = Thread::start([raw = state_.get()] { raw->watch(); });
    if (!thread.ok()) return wrapError("error watching signals", thread.error());
    state_->thread = std::move(thread.value());
    return std::nullopt;
}

SignalWatch::~SignalWatch() {
    stop();
    releaseStops();
    if (state_->maskChanged) ::pthread_sigmask(SIG_SETMASK, &state_->oldMask, nullptr);
}

void SignalWatch::watchResize() {
    if (state_->resizeWatched || state_->stopped) return;
    install(SIGWINCH, onResize, &gOldWinch);
    state_->resizeWatched = true;
}

void SignalWatch::watchJobControl() {
    if (state_->jobControlWatched || state_->stopped) return;
    state_->jobControlWatched = true;
    // A launcher that ignores SIGTSTP wants no stop: it stays ignored.
    struct sigaction current = {};
    state_->suspendWatched =
        ::sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
    if (state_->suspendWatched) installJobControl(SIGTSTP, onSuspend, &gOldTstp);
    installJobControl(SIGCONT, onContinue, &gOldCont);
}

void SignalWatch::stop() {
    if (state_->stopped) return;
    state_->stopped = true;
    ::sigaction(SIGINT, &gOldInt, nullptr);
    ::sigaction(SIGTERM, &gOldTerm, nullptr);
    if (state_->resizeWatched) ::sigaction(SIGWINCH, &gOldWinch, nullptr);
    if (!state_->thread.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(state_->stopFd, &one, sizeof one);
    state_->thread.join();
}

void SignalWatch::releaseStops() {
    if (state_->jobControlWatched) {
        state_->jobControlWatched = false;
        if (state_->suspendWatched) ::sigaction(SIGTSTP, &gOldTstp, nullptr);
        ::sigaction(SIGCONT, &gOldCont, nullptr);
        // The stop waited for the terminal to be given back; the disposition now in place
        // takes it. One caught by a thread of the caller's is noted; one that found every thread
        // of the run blocking it waits in the kernel until the unblocking below.
        if (state_->suspendWatched && gStopPending.exchange(false) && !gEndRequested.load())
            ::raise(SIGTSTP);
    }
    if (!state_->maskChanged) return;
    sigset_t unblock;
    sigemptyset(&unblock);
    for (const int signo : {SIGTSTP, SIGCONT})
        if (sigismember(&state_->oldMask, signo) == 0) sigaddset(&unblock, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

}  // namespace searchbox::runtime

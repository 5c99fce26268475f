#include "terminal/runtime/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "terminal/runtime/signal_action.h"
#include "terminal/runtime/thread.h"

namespace searchbox::terminal {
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
// Counts the SIGCONT caught, so that the watcher can tell whether its own stop happened.
std::atomic<unsigned> gContinues{0};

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
    writeByte(signo == SIGINT ? kInterrupt : kTerminate);
}

void onResize(int) {
    writeByte(kResize);
}

void onSuspend(int) {
    writeByte(kSuspend);
}

void onContinue(int) {
    gContinues.fetch_add(1);
    writeByte(kContinue);
}

void install(int signo, void (*handler)(int), struct sigaction* old) {
    setDisposition(signo, handler, old, SA_RESTART);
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
    sigset_t oldMask{};
    bool maskChanged = false;
    Thread thread;

    ~State() {
        if (stopFd >= 0) ::close(stopFd);
    }

    void watch() {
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
    // after it happened, at least one query follows the last of them.
    void handleCaught() {
        char bytes[64];
        const ssize_t n = ::read(gPipe[0], bytes, sizeof bytes);
        bool resize = false;
        for (ssize_t i = 0; i < n; ++i) {
            switch (bytes[i]) {
                case kInterrupt:
                    call(handlers.interrupt);
                    break;
                case kTerminate:
                    call(handlers.terminate);
                    break;
                case kResize:
                    resize = true;
                    break;
                case kSuspend:
                    suspend();
                    break;
                case kContinue:
                    resume();
                    break;
                default:
                    break;
            }
        }
        if (resize) call(handlers.resize);
    }

    static void call(const std::function<void()>& handler) {
        if (handler) handler();
    }

    void suspend() {
        call(handlers.suspend);
        const unsigned continuesBefore = gContinues.load();
        stopAsTheDefaultWould();
        // A stop that happened was ended by a SIGCONT, whose byte follows in the pipe.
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
    char drain[64];
    while (::read(gPipe[0], drain, sizeof drain) > 0) {
    }
    auto state = std::make_shared<State>();
    state->handlers = std::move(handlers);
    install(SIGINT, onRequest, &gOldInt);
    install(SIGTERM, onRequest, &gOldTerm);
    // Unblocked once their handlers are in, so that one the launcher held back is caught now.
    // The threads of the run inherit the mask from here.
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signo : {SIGINT, SIGTERM, SIGWINCH, SIGTSTP, SIGCONT})
        sigaddset(&watched, signo);
    state->maskChanged = ::pthread_sigmask(SIG_UNBLOCK, &watched, &state->oldMask) == 0;
    return std::unique_ptr<SignalWatch>(new SignalWatch(std::move(state)));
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
    if (state_->suspendWatched) install(SIGTSTP, onSuspend, &gOldTstp);
    install(SIGCONT, onContinue, &gOldCont);
}

void SignalWatch::stop() {
    if (state_->stopped) return;
    state_->stopped = true;
    ::sigaction(SIGINT, &gOldInt, nullptr);
    ::sigaction(SIGTERM, &gOldTerm, nullptr);
    if (state_->resizeWatched) ::sigaction(SIGWINCH, &gOldWinch, nullptr);
    if (state_->suspendWatched) ::sigaction(SIGTSTP, &gOldTstp, nullptr);
    if (state_->jobControlWatched) ::sigaction(SIGCONT, &gOldCont, nullptr);
    if (!state_->thread.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(state_->stopFd, &one, sizeof one);
    state_->thread.join();
}

}  // namespace searchbox::terminal

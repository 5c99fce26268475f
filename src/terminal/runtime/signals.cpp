#include "terminal/runtime/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

namespace sb::terminal {
namespace {

constexpr char kInterrupt = 'I';
constexpr char kTerminate = 'T';
constexpr char kResize = 'W';

// The pipe outlives every run: a handler that fires while a run ends still writes to an open
// descriptor. Made once per process, never closed.
int gPipe[2] = {-1, -1};
int gPipeError = 0;
std::once_flag gPipeOnce;

struct sigaction gOldInt;
struct sigaction gOldTerm;
struct sigaction gOldWinch;

void writeByte(char byte) {
    const int saved = errno;
    // A full pipe already holds a wake-up; dropping the byte loses nothing that matters.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

void setDefault(int signo) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
}

// The first SIGINT or SIGTERM is the only one watched: from here on either ends the process.
void onRequest(int signo) {
    setDefault(SIGINT);
    setDefault(SIGTERM);
    writeByte(signo == SIGINT ? kInterrupt : kTerminate);
}

void onResize(int) {
    writeByte(kResize);
}

void install(int signo, void (*handler)(int), struct sigaction* old) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signo, &action, old);
}

void makePipe() {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipeError = errno;
}

}  // namespace

struct SignalWatch::State {
    Handlers handlers;
    int stopFd = -1;
    bool resizeWatched = false;
    bool stopped = false;
    std::thread thread;

    ~State() {
        if (stopFd >= 0) ::close(stopFd);
    }

    void watch() {
        for (;;) {
            pollfd fds[2] = {{gPipe[0], POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            // Everything queued at once: several SIGWINCH make one query, and since every
            // signal writes after it happened, at least one query follows the last of them.
            char bytes[64];
            const ssize_t n = ::read(gPipe[0], bytes, sizeof bytes);
            if (n <= 0) continue;
            bool resize = false;
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == kInterrupt && handlers.interrupt) handlers.interrupt();
                if (bytes[i] == kTerminate && handlers.terminate) handlers.terminate();
                if (bytes[i] == kResize) resize = true;
            }
            if (resize && handlers.resize) handlers.resize();
        }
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
    return std::unique_ptr<SignalWatch>(new SignalWatch(std::move(state)));
}

Status SignalWatch::startWatcher() {
    if (state_->thread.joinable() || state_->stopped) return std::nullopt;
    if (state_->stopFd < 0) state_->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (state_->stopFd < 0) return wrapError("error watching signals", systemError(errno));
    try {
        state_->thread = std::thread([raw = state_.get()] { raw->watch(); });
    } catch (const std::system_error& e) {
        return wrapError("error watching signals", systemError(e.code().value()));
    }
    return std::nullopt;
}

SignalWatch::~SignalWatch() {
    stop();
}

void SignalWatch::watchResize() {
    if (state_->resizeWatched || state_->stopped) return;
    install(SIGWINCH, onResize, &gOldWinch);
    state_->resizeWatched = true;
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

}  // namespace sb::terminal

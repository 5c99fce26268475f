#include "terminal/runtime/input_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "searchbox/core/is_terminal.h"
#include "searchbox/input/key_decoder.h"
#include "searchbox/input/key_event.h"
#include "terminal/runtime/hang_up.h"
#include "terminal/runtime/inbox.h"
#include "terminal/runtime/reopen.h"
#include "terminal/runtime/thread.h"

namespace searchbox::runtime {

using namespace searchbox::core;
using namespace searchbox::input;

// A flood of keys is handed over without an allocation a key: each key event lies in its Msg.
static_assert(Msg::storedInline<KeyEvent>());

struct InputReader::State {
    int fd = -1;
    bool nonBlocking = false;  // fd is our own non-blocking opening of the terminal
    bool terminal = false;     // fd is a terminal, which can hang up
    int wakeFd = -1;
    std::shared_ptr<Inbox> inbox;
    std::string typedAhead;  // decoded before the first read, then released
    std::atomic<bool> stopping{false};
    std::atomic<bool> held{false};
    std::mutex mutex;
    std::condition_variable stoppedChanged;
    bool stopped = false;

    ~State() {
        if (fd >= 0) ::close(fd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    enum class Wait { Ready, Stop };

    // Waits until the terminal has something to read (or has hung up) while the reader is not
    // held, or the reader is stopped.
    Wait wait() {
        for (;;) {
            // A negative descriptor is left out of the poll: a held reader waits for its wake-up.
            pollfd fds[2] = {{held.load() ? -1 : fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                report(errno);
                return Wait::Stop;
            }
            if (stopping.load()) return Wait::Stop;
            if (fds[1].revents != 0) {
                // Held or let go: the wake-up is used up and the wait starts again.
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
                continue;
            }
            if (fds[0].revents != 0) return Wait::Ready;
        }
    }

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // What one read came back with: bytes, nothing yet from a non-blocking terminal, a signal
    // first, or the end of reading (already reported as it should be).
    struct Got {
        enum class Kind { Bytes, Nothing, Interrupted, End } kind;
        std::size_t count = 0;
    };

    Got readOnce(char (&buffer)[kReadSize]) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) return {Got::Kind::Bytes, static_cast<std::size_t>(n)};
        if (n == 0) {
            // A terminal in raw mode has no end-of-input key: it ends only when it hangs up.
            // Anything else just has no more keys, and the run goes on.
            if (terminal) reportHangUp();
            return {Got::Kind::End};
        }
        const int failure = errno;
        if (failure == EAGAIN || failure == EWOULDBLOCK) return {Got::Kind::Nothing};
        if (failure == EINTR) return {Got::Kind::Interrupted};
        if (terminal && isHangUp(failure, fd)) {
            reportHangUp();
        } else {
            report(failure);
        }
        return {Got::Kind::End};
    }

    void read() {
        KeyDecoder decoder;
        // A read's messages go over together, in order: one lock for the lot, and the loop is
        // woken only when it sleeps.
        std::vector<Msg> decoded;
        decoded.reserve(kReadSize + 1);
        const KeyDecoder::Deliver deliver = [this, &decoded](Msg&& msg) {
            if (stopping.load()) return false;
            decoded.push_back(std::move(msg));
            return true;
        };
        // Nothing follows the bytes typed ahead within the same read: a lone ESC at their end
        // is the Escape key.
        if (!typedAhead.empty()) {
            const bool fed = decoder.feed(typedAhead, false, deliver);
            std::string().swap(typedAhead);
            if (!fed || (!decoded.empty() && !inbox->pushInput(decoded, stopping))) return;
        }
        char buffer[kReadSize];
        // A non-blocking terminal is read again straight after a full read, while bytes keep
        // coming, and waited on before the first read and once a read comes back short (it took
        // all there was) or finds nothing. A blocking one is waited on before every read, so that
        // a stop never finds the reader inside a read.
        bool mustWait = true;
        for (;;) {
            if (stopping.load()) return;
            if ((mustWait || held.load()) && wait() == Wait::Stop) return;
            mustWait = !nonBlocking;
            const Got got = readOnce(buffer);
            switch (got.kind) {
                case Got::Kind::End:
                    return;
                case Got::Kind::Nothing:
                    mustWait = true;
                    continue;
                case Got::Kind::Interrupted:
                    continue;
                case Got::Kind::Bytes:
                    break;
            }
            if (got.count < kReadSize) mustWait = true;
            if (!decoder.feed({buffer, got.count}, got.count == kReadSize, deliver)) return;
            // Waits while the loop is behind, so that a flood stays in the terminal's buffer.
            if (!decoded.empty() && !inbox->pushInput(decoded, stopping)) return;
        }
    }

    void report(int errnum) {
        if (!stopping.load())
            inbox->pushError(wrapError("error reading input", systemError(errnum)));
    }

    void reportHangUp() {
        if (!stopping.load()) inbox->pushError(terminalHungUp());
    }

    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        stoppedChanged.notify_all();
    }
};

Result<std::unique_ptr<InputReader>> InputReader::start(int fd, std::shared_ptr<Inbox> inbox,
                                                        std::string typedAhead) {
    auto state = std::make_shared<State>();
    state->inbox = std::move(inbox);
    state->typedAhead = std::move(typedAhead);
    // The terminal is opened a second time without blocking, so that a burst of input is read
    // without a poll before each read; setting O_NONBLOCK on the descriptor we were given would
    // change the open file description that the shell shares, and it would stay non-blocking
    // after we exit. Where it cannot be opened again (a socket, no /proc), a duplicate of the
    // descriptor is waited on before each read instead.
    state->fd = reopenNonBlocking(fd, O_RDONLY);
    if (state->fd >= 0) {
        state->nonBlocking = true;
    } else {
        state->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (state->fd < 0) return wrapError("error creating input reader", systemError(errno));
    }
    state->terminal = isTerminal(fd);
    state->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (state->wakeFd < 0) return wrapError("error creating input reader", systemError(errno));
    // The thread keeps the state alive: at an abnormal end nobody waits for it.
    Result<Thread> thread = Thread::start([state] {
        state->read();
        state->finish();
    });
    if (!thread.ok()) return wrapError("error creating input reader", thread.error());
    thread.value().detach();
    return std::unique_ptr<InputReader>(new InputReader(std::move(state)));
}

InputReader::~InputReader() {
    stop();
}

void InputReader::stop() {
    if (state_->stopping.exchange(true)) return;
    state_->wake();
    // The reader may be waiting for the loop to take its messages instead of for input.
    state_->inbox->wakeInput();
}

void InputReader::hold(bool held) {
    if (state_->held.exchange(held) == held) return;
    state_->wake();
}

bool InputReader::waitStopped(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->stoppedChanged.wait_for(lock, timeout, [this] { return state_->stopped; });
}

}  // namespace searchbox::runtime

#include "field/clipboard/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <vector>

#include "searchbox/core/child_processes.h"

extern char** environ;

namespace searchbox::clipboard {

using namespace searchbox::core;
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadSize = 65536;
// An ended program is asked first and killed if it has not gone after this.
constexpr std::chrono::milliseconds kEndGrace{200};
// Where the system gives no descriptor for a program's end, the wait looks for it this often.
constexpr std::chrono::milliseconds kEndCheck{20};
// What an ended program left in a pipe is taken, up to this much: as much as a pipe can hold,
// and no more from something it started that writes on.
constexpr std::size_t kMostAfterEnd = std::size_t{1} << 20;

// Closes a descriptor once, when it goes out of scope or is closed early.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

// Both ends close on exec, so that programs started at the same time by other threads never
// inherit them; the child gets its own copy through dup2, which clears the flag.
int makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return 0;
}

class SpawnSetup {
  public:
    SpawnSetup() {
        actionsOk_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributesOk_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actionsOk_) posix_spawn_file_actions_destroy(&actions_);
        if (attributesOk_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    bool ok() const { return actionsOk_ && attributesOk_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool actionsOk_ = false;
    bool attributesOk_ = false;
};

// The program starts with no signal blocked and the usual actions for the signals that this
// process may block or ignore, whichever thread starts it.
int resetSignals(posix_spawnattr_t* attributes) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signo : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGWINCH, SIGCHLD, SIGHUP, SIGQUIT,
                            SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU})
        sigaddset(&defaults, signo);
    if (const int e = posix_spawnattr_setsigmask(attributes, &none)) return e;
    return posix_spawnattr_setsigdefault(attributes, &defaults);
}

// The child's side: what resetSignals sets, a process group of its own, standard input
// /dev/null, and the write ends of the pipes as its standard output and error output. 0 or the
// error number.
int prepareChild(SpawnSetup& setup, const Pipe& out, const Pipe& err) {
    if (!setup.ok()) return ENOMEM;
    posix_spawn_file_actions_t* actions = setup.actions();
    if (const int e = resetSignals(setup.attributes())) return e;
    if (const int e = posix_spawnattr_setpgroup(setup.attributes(), 0)) return e;
    if (const int e = posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGMASK |
                                                                       POSIX_SPAWN_SETSIGDEF |
                                                                       POSIX_SPAWN_SETPGROUP))
        return e;
    if (const int e = posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0))
        return e;
    if (const int e = posix_spawn_file_actions_adddup2(actions, out.write.get(), 1)) return e;
    return posix_spawn_file_actions_adddup2(actions, err.write.get(), 2);
}

// The argument list as posix_spawn takes it, pointing into `path` and `arguments`: the
// arguments, or the path alone when there are none, then a null pointer.
std::vector<char*> argumentVector(const std::string& path,
                                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Our ends of the pipes are read without blocking: after the program's end, what it left there
// is taken without waiting for something it started to close them.
int readWithoutBlocking(const Pipe& pipe) {
    const int flags = ::fcntl(pipe.read.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.read.get(), F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    return 0;
}

// A descriptor that polls readable once the program has ended, or -1 where the system has none.
int endDescriptor(pid_t child) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, child, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    (void)child;
    return -1;
#endif
}

// Whether the program has ended (or was reaped by the system, SIGCHLD being ignored); reaps
// nothing.
bool hasEnded(pid_t child) {
    siginfo_t info = {};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid == child;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Watches a started program: reads both outputs side by side (so that a program that fills one
// of them while we wait on the other never stalls) until the program ends, the output's sink has
// enough, or the program has been silent for the patience.
class Watch {
  public:
    // `endedFd`: the program's end descriptor, or -1.
    Watch(pid_t child, int endedFd, int outFd, int errFd, OutputSink& output,
          OutputSink& errorOutput, std::chrono::milliseconds silence)
        : child_(child), endedFd_(endedFd), silence_(silence) {
        fds_[0] = {outFd, POLLIN, 0};
        fds_[1] = {errFd, POLLIN, 0};
        fds_[2] = {endedFd, POLLIN, 0};
        sinks_[0] = &output;
        sinks_[1] = &errorOutput;
    }

    // 0 with why the watch stopped, or the error number of the poll or read that failed (what
    // was read so far may not be the whole output).
    int run(ProgramEnd::Cause& cause) {
        silentAt_ = Clock::now() + silence_;
        for (;;) {
            if (sinks_[0]->hasEnough()) return stop(ProgramEnd::Cause::hadEnough, cause);
            if (Clock::now() >= silentAt_) return stop(ProgramEnd::Cause::wasSilent, cause);
            if (::poll(fds_, 3, timeout()) < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (const int e = readReady()) return e;
            if (programEnded()) return takeWhatIsLeft(cause);
        }
    }

  private:
    struct Taken {
        std::size_t bytes = 0;
        int error = 0;
        bool empty = false;  // nothing to read just now
    };

    static int stop(ProgramEnd::Cause why, ProgramEnd::Cause& cause) {
        cause = why;
        return 0;
    }

    int timeout() const {
        const int untilSilent = millisecondsUntil(silentAt_);
        if (endedFd_ >= 0) return untilSilent;
        return std::min(untilSilent, static_cast<int>(kEndCheck.count()));
    }

    bool programEnded() const { return endedFd_ >= 0 ? fds_[2].revents != 0 : hasEnded(child_); }

    // One read from each output the poll found ready; what comes on standard output starts the
    // patience again.
    int readReady() {
        for (int i = 0; i < 2; ++i) {
            if (fds_[i].fd < 0 || fds_[i].revents == 0) continue;
            const Taken taken = readOnce(fds_[i], *sinks_[i]);
            if (taken.error != 0) return taken.error;
            if (i == 0 && taken.bytes > 0) silentAt_ = Clock::now() + silence_;
        }
        return 0;
    }

    // One read into the sink; at the end of the output the descriptor is left out of the poll.
    Taken readOnce(pollfd& fd, OutputSink& sink) {
        const ssize_t got = ::read(fd.fd, buffer_.data(), buffer_.size());
        if (got > 0) {
            sink.take(std::string_view(buffer_.data(), static_cast<std::size_t>(got)));
            return {static_cast<std::size_t>(got), 0};
        }
        if (got == 0) {
            fd.fd = -1;  // poll skips negative descriptors
            return {};
        }
        if (errno == EAGAIN) return {0, 0, true};
        return {0, errno == EINTR ? 0 : errno};
    }

    // The program has ended: everything it wrote is in the pipes by now, whoever else holds
    // them open.
    int takeWhatIsLeft(ProgramEnd::Cause& cause) {
        for (int i = 0; i < 2; ++i) {
            std::size_t taken = 0;
            while (fds_[i].fd >= 0 && taken < kMostAfterEnd && !sinks_[0]->hasEnough()) {
                const Taken read = readOnce(fds_[i], *sinks_[i]);
                if (read.error != 0) return read.error;
                if (read.empty) break;
                taken += read.bytes;
            }
        }
        return stop(ProgramEnd::Cause::itself, cause);
    }

    pid_t child_;
    int endedFd_;
    std::chrono::milliseconds silence_;
    Clock::time_point silentAt_;
    pollfd fds_[3] = {};
    OutputSink* sinks_[2] = {};
    // Off the stack: the thread that runs the program may have a small one.
    std::vector<char> buffer_ = std::vector<char>(kReadSize);
};

// Waits, up to the deadline, for the program's end without reaping it.
bool waitForEndUntil(pid_t child, int endedFd, Clock::time_point deadline) {
    for (;;) {
        if (hasEnded(child)) return true;
        const int left = millisecondsUntil(deadline);
        if (left == 0) return false;
        pollfd fd = {endedFd, POLLIN, 0};
        const int timeout =
            endedFd >= 0 ? left : std::min(left, static_cast<int>(kEndCheck.count()));
        if (::poll(&fd, 1, timeout) < 0 && errno != EINTR) return hasEnded(child);
    }
}

// Ends a program we no longer read: it and its process group are asked to end, and after the
// grace whatever is left of the group is killed, with the program if it has not gone (its group
// stays ours while the program is not reaped). Only while the table holds the program: once the
// end of the run has taken it over, the run's end does this.
void endProgram(pid_t child, int endedFd, const core::ChildProcessSlot& slot) {
    if (!slot.holds()) return;
    ::kill(-child, SIGTERM);
    ::kill(child, SIGTERM);
    const bool ended = waitForEndUntil(child, endedFd, Clock::now() + kEndGrace);
    if (!slot.holds()) return;
    ::kill(-child, SIGKILL);
    if (ended) return;
    ::kill(child, SIGKILL);
    waitForEndUntil(child, endedFd, Clock::now() + kEndGrace);
}

// Reaps the program once it has ended: 0 with its wait status, or the error number.
int reap(pid_t child, core::ChildProcessSlot& slot, int& status) {
    if (!slot.release()) return ECHILD;  // the end of the run reaps it
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

ProgramEnd endOf(int status) {
    ProgramEnd end;
    if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    } else {
        end.exitStatus = WEXITSTATUS(status);
    }
    return end;
}

// Takes the program's place in the table and starts it, with every signal blocked on this thread
// until the table holds it, so that no ending signal handled meanwhile misses it. 0 or the error
// number: EAGAIN when the table has no place for it.
int spawnInTable(const std::string& path, SpawnSetup& setup, std::vector<char*>& argv,
                 core::ChildProcessSlot& slot, pid_t& child) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    int e = EAGAIN;
    if (slot.reserve()) {
        e = posix_spawn(&child, path.c_str(), setup.actions(), setup.attributes(), argv.data(),
                        environ);
        slot.started(e == 0 ? child : 0);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return e;
}

}  // namespace

void OutputPrefix::take(std::string_view chunk) {
    if (text_.size() < most_) text_.append(chunk.substr(0, most_ - text_.size()));
}

core::Result<ProgramEnd> runProgram(const std::string& path,
                                    const std::vector<std::string>& arguments, OutputSink& output,
                                    OutputSink& errorOutput, std::chrono::milliseconds silence) {
    const std::string name = arguments.empty() ? path : arguments.front();
    const auto startError = [&name](int errnum) {
        return core::wrapError("cannot start " + name, core::systemError(errnum));
    };

    Pipe out, err;
    if (const int e = makePipe(out)) return startError(e);
    if (const int e = makePipe(err)) return startError(e);
    if (const int e = readWithoutBlocking(out)) return startError(e);
    if (const int e = readWithoutBlocking(err)) return startError(e);

    SpawnSetup setup;
    if (const int e = prepareChild(setup, out, err)) return startError(e);
    std::vector<char*> argv = argumentVector(path, arguments);
    core::ChildProcessSlot slot;
    pid_t child = 0;
    if (const int e = spawnInTable(path, setup, argv, slot, child)) return startError(e);
    // Asked for while the write ends are still open: where descriptors run short, it is this
    // one, which the wait can do without, that goes missing, not whatever the process needs
    // next.
    const Descriptor ended(endDescriptor(child));
    out.write.close();
    err.write.close();

    ProgramEnd::Cause cause = ProgramEnd::Cause::itself;
    const int watchError =
        Watch(child, ended.get(), out.read.get(), err.read.get(), output, errorOutput, silence)
            .run(cause);
    // Let go of both outputs first: a program still writing gets SIGPIPE instead of blocking.
    out.read.close();
    err.read.close();
    if (watchError != 0 || cause != ProgramEnd::Cause::itself) endProgram(child, ended.get(), slot);

    int status = 0;
    if (const int e = reap(child, slot, status))
        return core::wrapError("waiting for " + name, core::systemError(e));
    if (watchError != 0)
        return core::wrapError("reading from " + name, core::systemError(watchError));
    ProgramEnd end = endOf(status);
    end.cause = cause;
    return end;
}

}  // namespace searchbox::clipboard

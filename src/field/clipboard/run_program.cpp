#include "field/clipboard/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace searchbox::field {
namespace {

constexpr std::size_t kReadSize = 65536;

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
    if (const int e = posix_spawnattr_setsigdefault(attributes, &defaults)) return e;
    return posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Reads both pipes until both are at their end, side by side, so that a program that fills
// one of them while we wait on the other can never stall.
int drain(int outFd, OutputSink& output, int errFd, OutputSink& errorOutput) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    OutputSink* sinks[2] = {&output, &errorOutput};
    int open = 2;
    // Off the stack: the thread that runs the program may have a small one.
    std::vector<char> buffer(kReadSize);
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            } else if (got == 0) {
                fds[i].fd = -1;  // poll skips negative descriptors
                --open;
            } else if (errno != EINTR && errno != EAGAIN) {
                return errno;  // what was read so far may not be the whole output
            }
        }
    }
    return 0;
}

// The child's side: what resetSignals sets, standard input /dev/null, and the write ends of the
// pipes as its standard output and error output. 0 or the error number.
int prepareChild(SpawnSetup& setup, const Pipe& out, const Pipe& err) {
    if (!setup.ok()) return ENOMEM;
    posix_spawn_file_actions_t* actions = setup.actions();
    if (const int e = resetSignals(setup.attributes())) return e;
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

// Reads both outputs to their end, then lets go of them: a program still writing now gets
// SIGPIPE instead of blocking us. 0 or the error number of the read that failed.
int readOutputs(pid_t child, Pipe& out, Pipe& err, OutputSink& output, OutputSink& errorOutput) {
    const int drainError = drain(out.read.get(), output, err.read.get(), errorOutput);
    out.read.close();
    err.read.close();
    // A program whose output can no longer be read must not keep us waiting for its end.
    if (drainError != 0) ::kill(child, SIGKILL);
    return drainError;
}

// Waits for the child's end through any signals: 0 with its wait status, or the error number.
int waitForEnd(pid_t child, int& status) {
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

}  // namespace

void OutputPrefix::take(std::string_view chunk) {
    if (text_.size() < most_) text_.append(chunk.substr(0, most_ - text_.size()));
}

terminal::Result<ProgramEnd> runProgram(const std::string& path,
                                        const std::vector<std::string>& arguments,
                                        OutputSink& output, OutputSink& errorOutput) {
    const std::string name = arguments.empty() ? path : arguments.front();
    const auto startError = [&name](int errnum) {
        return terminal::wrapError("cannot start " + name, terminal::systemError(errnum));
    };

    Pipe out, err;
    if (const int e = makePipe(out)) return startError(e);
    if (const int e = makePipe(err)) return startError(e);

    SpawnSetup setup;
    if (const int e = prepareChild(setup, out, err)) return startError(e);
    std::vector<char*> argv = argumentVector(path, arguments);
    pid_t child = 0;
    if (const int e = posix_spawn(&child, path.c_str(), setup.actions(), setup.attributes(),
                                  argv.data(), environ))
        return startError(e);
    out.write.close();
    err.write.close();

    const int drainError = readOutputs(child, out, err, output, errorOutput);
    int status = 0;
    if (const int e = waitForEnd(child, status))
        return terminal::wrapError("waiting for " + name, terminal::systemError(e));
    if (drainError != 0)
        return terminal::wrapError("reading from " + name, terminal::systemError(drainError));
    return endOf(status);
}

}  // namespace searchbox::field

/*
 * Forks a child onto a new pseudo-terminal and drives it from the master side. spawn and
 * forkFunction both go through start, which sets up terminal, signals, environment and limits in
 * the child before its body runs. Output read from the terminal passes through readOnce into
 * output_, which waitFor searches and answerQueries scans for probe requests. reaped_ and status_
 * record that the child has been collected, after which its pid is not signalled again.
 * runWithoutTerminal is a path of its own, with two pipes in place of a terminal.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "terminal/core/write_all.h"

namespace searchbox::test {
namespace {

using core::writeAll;

// answerQueries takes its overlap between reads from this length, so this must stay the longer of
// the two requests.
constexpr std::string_view kColourRequest = "\x1b]11;?\x1b\\";
constexpr std::string_view kPositionRequest = "\x1b[6n";
constexpr std::string_view kColourReply = "\x1b]11;rgb:0000/0000/0000\x1b\\";
constexpr std::string_view kPositionReply = "\x1b[1;1R";

void applyEnvironment(const std::vector<std::string>& environment) {
    for (const std::string& entry : environment) {
        // Only the first '=' splits: "A=b=c" sets A to "b=c", and "A=" sets it to an empty value
        // rather than unsetting it.
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            ::unsetenv(entry.c_str());
        } else {
            ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }
}

void redirect(const std::string& path, int targetFd, int flags) {
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) ::_exit(126);
    ::dup2(fd, targetFd);
    // If the target number was free, open may have returned it; closing it then would undo the
    // redirection.
    if (fd != targetFd) ::close(fd);
}

// The launcher's leftovers from the options; a child that cannot have them would test something
// else, so it ends at once instead.
void applyDispositions(const PtyOptions& options) {
    // Ignored signals and the blocked mask both survive execve, which is how the program comes to
    // inherit them.
    for (int signo : options.ignoredSignals)
        if (::signal(signo, SIG_IGN) == SIG_ERR) ::_exit(126);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signo : options.blockedSignals) sigaddset(&blocked, signo);
    if (::sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0) ::_exit(126);
}

// Last of all before the body: a small stack limit must not catch the child's own set-up.
void applyLimits(const std::vector<ResourceLimit>& limits) {
    for (const ResourceLimit& limit : limits) {
        // With the hard limit lowered too, an unprivileged program cannot raise the soft one back.
        const rlimit value{limit.value, limit.value};
        if (::setrlimit(limit.resource, &value) != 0) ::_exit(126);
    }
}

// The clock read just before the child's execve, left in memory shared across the fork, and a
// pipe whose write end the exec closes (a failed exec writes a byte on it instead), so that the
// parent knows when the time is there.
class ExecStamp {
  public:
    // The mapping is shared because ordinary memory is copied at the fork, and the child's store
    // would never reach the parent. If either step fails, ok() is false and the destructor
    // releases what was made.
    ExecStamp() {
        void* shared = ::mmap(nullptr, sizeof(Ticks), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        ticks_ = new (shared) Ticks{};
        if (::pipe2(pipe_, O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    }
    ~ExecStamp() {
        if (ticks_ != nullptr) ::munmap(ticks_, sizeof(Ticks));
        for (int fd : pipe_)
            if (fd >= 0) ::close(fd);
    }
    ExecStamp(const ExecStamp&) = delete;
    ExecStamp& operator=(const ExecStamp&) = delete;

    bool ok() const { return ticks_ != nullptr && pipe_[1] >= 0; }
    // The child's end, which must stay open until the exec closes it.
    int childEnd() const { return pipe_[1]; }
    // In the child, last before the exec.
    void stamp() { ticks_->store(PtySession::Clock::now().time_since_epoch().count()); }
    // The byte makes the parent's read return 1, where a successful exec gives end of file, 0.
    void execFailed() {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &byte, 1);
    }
    // In the parent after the fork: the time of the exec, once it has happened; none when it
    // failed.
    std::optional<PtySession::Clock::time_point> awaitExec() {
        ::close(pipe_[1]);
        // The parent's own write end has to be closed before the read below, which could not see
        // end of file while it stayed open. The -1 stops the destructor from closing that number
        // again.
        pipe_[1] = -1;
        char byte = 0;
        ssize_t n;
        while ((n = ::read(pipe_[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        // A child that ended before its exec closes the pipe too, but never stamped the time.
        const PtySession::Clock::rep ticks = ticks_->load();
        // A non-zero n is either the byte from execFailed or a read error; both mean that no
        // usable time exists.
        if (n != 0 || ticks == 0) return std::nullopt;
        return PtySession::Clock::time_point(PtySession::Clock::duration(ticks));
    }

  private:
    using Ticks = std::atomic<PtySession::Clock::rep>;
    // An atomic built on a lock would use one private to each process, which cannot guard memory
    // shared between two.
    static_assert(Ticks::is_always_lock_free);

    Ticks* ticks_ = nullptr;
    int pipe_[2] = {-1, -1};
};

// Every descriptor from 3 up closed, but `keep` (which closes itself at the exec).
void closeFrom3(int keep) {
    // spawn passes -1 when there is no stamp, and then everything from 3 up goes.
    if (keep < 3) {
        ::close_range(3, ~0U, 0);
        return;
    }
    // With keep 7 this closes 3 to 6 and the next call 8 and up. With keep 3 the range would be 3
    // to 2, which close_range rejects.
    if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
    ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
}

// The argument array is built before the stamp, so its allocations stay out of the measured time.
// execv searches no PATH, so argv[0] must already be a path. The lines after it run only when it
// failed.
[[noreturn]] void execOrDie(const std::vector<std::string>& argv, ExecStamp* stamp = nullptr) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (stamp != nullptr) stamp->stamp();
    ::execv(args[0], args.data());
    if (stamp != nullptr) stamp->execFailed();
    ::_exit(127);
}

// A status that is neither an exit nor a death by signal keeps the defaults: exited false, code
// -1, signal 0.
ExitStatus decode(int status) {
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// Waits for pid with a deadline; kills it when the deadline passes.
ExitStatus reapWithin(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return decode(status);
        // For example ECHILD: there is nothing to wait for, so the default status is returned.
        if (r < 0 && errno != EINTR) return {};
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The blocking wait after SIGKILL leaves no zombie. The status normally shows signal
            // 9, but shows the child's own ending if that came first.
            return decode(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::unique_ptr<PtySession> PtySession::spawn(const std::vector<std::string>& argv,
                                              const PtyOptions& options) {
    if (argv.empty()) return nullptr;
    std::vector<std::string> resolved = argv;
    const std::optional<std::string> file = findExecutable(argv.front());
    // Nothing has been forked yet, so a missing program costs no child.
    if (!file) return nullptr;
    resolved.front() = *file;
    std::optional<ExecStamp> stamp;
    if (options.stampExec && !stamp.emplace().ok()) return nullptr;
    ExecStamp* const stamping = stamp ? &*stamp : nullptr;
    const std::vector<int> closed = options.closedAtExec;
    // The lambda runs in the forked child, whose copy of this stack frame keeps the captured
    // references valid.
    std::unique_ptr<PtySession> session = start(
        [&resolved, &closed, stamping] {
            closeFrom3(stamping != nullptr ? stamping->childEnd() : -1);
            for (int fd : closed) ::close(fd);
            execOrDie(resolved, stamping);
        },
        options);
    if (session && stamping != nullptr) {
        // Blocks, with no time-out, until the child's exec closes the pipe or the child fails.
        session->execed_ = stamping->awaitExec();
        // Dropping the session here runs its destructor, which kills and reaps the child.
        if (!session->execed_) return nullptr;
    }
    return session;
}

std::unique_ptr<PtySession> PtySession::forkFunction(const std::function<int()>& body,
                                                     const PtyOptions& options) {
    // _exit skips the exit handlers and stdio buffers that the child copied from the test process,
    // so nothing buffered there is written twice.
    return start([&body] { ::_exit(body()); }, options);
}

std::unique_ptr<PtySession> PtySession::start(const std::function<void()>& childBody,
                                              const PtyOptions& options) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return nullptr;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    // The -1 values let the clean-up below test each end, whether or not a pipe was asked for.
    int out[2] = {-1, -1};
    if (options.stdoutToPipe && ::pipe2(out, O_CLOEXEC) != 0) {
        ::close(master);
        ::close(slave);
        return nullptr;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(master);
        ::close(slave);
        for (int fd : out)
            if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // setsid has to precede TIOCSCTTY: only a session leader that has no controlling terminal yet
    // can take one.
    if (pid == 0) {
        ::close(master);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        // If the caller had one of 0 to 2 closed, the slave may itself have that number and must
        // then stay open.
        if (slave > STDERR_FILENO) ::close(slave);
        // Redirections replace the copies of the terminal made above; the controlling terminal
        // remains, so the program can still open /dev/tty.
        if (!options.stdinFile.empty()) redirect(options.stdinFile, STDIN_FILENO, O_RDONLY);
        if (!options.stdoutFile.empty())
            redirect(options.stdoutFile, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        // The copy made by dup2 lacks close-on-exec, so descriptor 1 survives the exec while both
        // original pipe ends close.
        if (options.stdoutToPipe) ::dup2(out[1], STDOUT_FILENO);
        // The test process may have ignored or blocked signals; the child starts clean, and a
        // program it runs gets no descriptor of the test's (spawn closes them before exec).
        for (int signo = 1; signo < NSIG; ++signo) ::signal(signo, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        applyDispositions(options);
        if (!options.inheritEnvironment) ::clearenv();
        applyEnvironment(options.environment);
        // personality(0xffffffff) only reads the current value, so the other flags are kept. The
        // new layout takes effect at the next execve, not in the child already running.
        if (!options.randomisedAddresses &&
            ::personality(static_cast<unsigned long>(::personality(0xffffffff)) |
                          ADDR_NO_RANDOMIZE) == -1)
            ::_exit(126);
        applyLimits(options.limits);
        // Neither body comes back: spawn's ends in execOrDie and forkFunction's in _exit. Status
        // 125 would mark one that did.
        childBody();
        ::_exit(125);
    }
    ::close(slave);
    // While the parent held this write end, a reader of stdoutPipe() would never see end of file.
    if (out[1] >= 0) ::close(out[1]);
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<PtySession> session(new PtySession());
    session->stdoutPipe_ = out[0];
    session->master_ = master;
    session->pid_ = pid;
    session->answer_ = options.answerQueries;
    return session;
}

PtySession::~PtySession() {
    // Once reaped, the pid may belong to an unrelated process, so it is signalled only before
    // that. SIGKILL cannot be caught or ignored, so the wait that follows does not depend on the
    // program's cooperation.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
    closeStdoutPipe();
}

void PtySession::closeStdoutPipe() {
    if (stdoutPipe_ >= 0) ::close(stdoutPipe_);
    // The -1 makes a second call, or the destructor's, do nothing.
    stdoutPipe_ = -1;
}

void PtySession::write(std::string_view bytes) {
    writeAll(master_, bytes);
}

bool PtySession::readOnce(std::chrono::milliseconds timeout) {
    // After hangUp there is nothing to poll; sleeping for the time-out keeps the callers' loops
    // from spinning until their deadlines.
    if (master_ < 0) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    pollfd pfd{master_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
    // Zero is a time-out and a negative value an error such as EINTR; callers treat both as
    // nothing read and check their own clocks.
    if (ready <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        // EIO: no process holds the terminal open any more. Don't spin on it.
        if (n < 0 && errno == EINTR) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    if (answer_) answerQueries();
    return true;
}

// Replies go out in the order of the requests. With a colour request at 10 and a position request
// at 18, the first is answered, scanned_ becomes 18, and the next round answers the second.
void PtySession::answerQueries() {
    for (;;) {
        const std::size_t colour = output_.find(kColourRequest, scanned_);
        const std::size_t position = output_.find(kPositionRequest, scanned_);
        // npos is the largest size_t, so the minimum is the earlier request found, and npos only
        // when there is neither.
        const std::size_t next = std::min(colour, position);
        if (next == std::string::npos) break;
        if (next == colour) {
            writeAll(master_, kColourReply);
            scanned_ = colour + kColourRequest.size();
        } else {
            writeAll(master_, kPositionReply);
            scanned_ = position + kPositionRequest.size();
        }
    }
    // A request split across reads is found on the next one.
    const std::size_t keep = kColourRequest.size() - 1;
    // The last 7 bytes are searched again next time, enough for a colour request lacking its final
    // byte: with 100 bytes read and scanned_ at 40, it moves to 93. The test keeps scanned_ from
    // moving back, which could answer a request twice.
    if (output_.size() > scanned_ + keep) scanned_ = output_.size() - keep;
}

bool PtySession::waitFor(std::string_view needle, std::chrono::milliseconds timeout,
                         std::size_t from) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Searching comes before the clock, so text already in output_ counts even with a time-out
        // of zero. Each round searches again from the same offset, so a needle split across reads
        // is found.
        if (output_.size() >= from && output_.find(needle, from) != std::string::npos) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast truncates, so less than a millisecond left ends the wait.
        if (left.count() <= 0) return false;
        readOnce(std::min(left, std::chrono::milliseconds(100)));
    }
}

void PtySession::readFor(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        // readOnce returns as soon as something arrives, hence the loop until the time is used up.
        readOnce(left);
    }
}

void PtySession::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::signal(int signo) {
    // A reaped child's pid may have been given to another process.
    if (!reaped_) ::kill(pid_, signo);
}

void PtySession::hangUp() {
    if (master_ >= 0) ::close(master_);
    // readOnce and the destructor take -1 to mean that the master is gone.
    master_ = -1;
}

std::optional<ExitStatus> PtySession::waitExit(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls, and those after running() saw the end, get
    // the kept status.
    if (status_) return status_;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Set before the final reads. Output still held by the terminal outlives the child;
            // collecting it stops at the first read that brings nothing within 50 ms.
            reaped_ = true;
            // Collect what the child wrote just before it ended.
            while (readOnce(std::chrono::milliseconds(50))) {
            }
            status_ = decode(status);
            return status_;
        }
        // Unlike reapWithin, a time-out here leaves the child running; a later call can wait
        // again, and the destructor kills it if need be.
        if (Clock::now() > deadline) return std::nullopt;
        // This read is also the pause between two looks at the child.
        readOnce(std::chrono::milliseconds(20));
    }
}

bool PtySession::running() {
    if (status_) return false;
    int status = 0;
    // waitpid gives 0 while the child runs. Output not yet read stays in the terminal for the
    // caller.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    status_ = decode(status);
    return false;
}

std::optional<termios> PtySession::attributes() const {
    termios attrs{};
    if (::tcgetattr(master_, &attrs) != 0) return std::nullopt;
    return attrs;
}

// O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal; O_CLOEXEC
// keeps the descriptor out of programs started later.
OutputFlow::OutputFlow(const PtySession& session)
    : fd_(::open(::ptsname(session.masterFd()), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

OutputFlow::~OutputFlow() {
    if (fd_ < 0) return;
    // Output still stopped when the descriptor closes would leave the program's writes blocked, so
    // it is restarted first.
    resume();
    ::close(fd_);
}

bool OutputFlow::stop() {
    return fd_ >= 0 && ::tcflow(fd_, TCOOFF) == 0;
}

bool OutputFlow::resume() {
    return fd_ >= 0 && ::tcflow(fd_, TCOON) == 0;
}

std::optional<std::string> findExecutable(const std::string& name) {
    // A name with a slash is returned without a check; if no such file exists, the exec fails
    // later.
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs =
        path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = dirs.find(':');
        // For the last entry colon is npos and substr takes all that is left. With PATH ":/bin"
        // and the name "ls", "./ls" is tried first, then "/bin/ls".
        const std::string_view dir = dirs.substr(0, colon);
        const std::string candidate =
            (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

bool sameAttributes(const termios& a, const termios& b) {
    // Fields are compared one by one, since a memcmp of the whole struct would include any
    // padding.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// argv[0] must be a path, as no PATH lookup happens here. If a pipe cannot be made, the result
// keeps its default status and empty texts.
CapturedRun runWithoutTerminal(const std::vector<std::string>& argv, const std::string& stdinFile,
                               std::chrono::milliseconds timeout) {
    int out[2];
    int err[2];
    CapturedRun run;
    if (::pipe(out) != 0) return run;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    const pid_t pid = ::fork();
    // In its new session the child has no controlling terminal, so opening /dev/tty fails.
    if (pid == 0) {
        ::setsid();
        redirect(stdinFile, STDIN_FILENO, O_RDONLY);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        for (int signo = 1; signo < NSIG; ++signo) ::signal(signo, SIG_DFL);
        ::close_range(3, ~0U, 0);
        execOrDie(argv);
    }
    ::close(out[1]);
    ::close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool outOpen = true;
    bool errOpen = true;
    // Both pipes are read together: waiting on one alone could leave the child blocked on the
    // other once that is full.
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
        // poll skips a negative descriptor and sets its revents to 0, so a stream that has ended
        // is passed over below.
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        // Waiting at most 100 ms at a time lets the loop look at the deadline again.
        if (::poll(fds, 2, 100) <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a bare hang-up then reads 0 and marks
            // the stream as ended.
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (i == 0 ? run.standardOutput : run.standardError)
                .append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    // After a failed fork there is no child: the pipes reach their end at once and the status
    // keeps its defaults.
    if (pid > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // At least 100 ms are granted, so with 20 ms left, or none, a child that is just ending is
        // not killed at once.
        run.status = reapWithin(pid, std::max(left, std::chrono::milliseconds(100)));
    }
    return run;
}

}  // namespace searchbox::test

// A program (or a forked function) running under a pseudo-terminal, for end-to-end tests and the
// measuring program: start it with a window size and environment (and, where a case needs it,
// what a careless launcher leaves behind: signals ignored or blocked, resource limits, a bare
// environment, no address randomisation), write bytes, read its output with time-outs, resize
// the window, signal it, wait for its exit status, read the terminal attributes and stop its
// output; the time of its exec where a start is measured. Owns the master side and the child
// process; never touches the calling process's own terminal, signals or limits.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace searchbox::test {

// One resource limit, set soft and hard alike, as `ulimit` without -S or -H sets it.
struct ResourceLimit {
    int resource;  // RLIMIT_*
    rlim_t value;
};

struct PtyOptions {
    int columns = 80;
    int rows = 24;
    // "NAME=value" entries set in the child (over the inherited environment); "NAME" alone unsets.
    std::vector<std::string> environment;
    // Answer the colour probe that may run before main (OSC 11 ; ? ST, then CSI 6 n) with a black
    // background and a cursor position, as a terminal would.
    bool answerQueries = true;
    // When set, the child's standard output goes to this file instead of the terminal.
    std::string stdoutFile;
    // When set, the child's standard input comes from this file instead of the terminal.
    std::string stdinFile;
    // When set, the child's standard output is the write end of a pipe whose read end the
    // session keeps (stdoutPipe()), as under `searchbox | head -c1`.
    bool stdoutToPipe = false;
    // Descriptors among 0 to 2 closed in the child just before exec, as a careless parent
    // leaves them.
    std::vector<int> closedAtExec;
    // What a careless launcher does just before exec, applied in the child after every signal is
    // put back to its default and unblocked: signals ignored (nohup, `trap '' SIG`), signals
    // blocked, and resource limits (`ulimit -s 16`, `ulimit -f 0`), the limits last of all. None
    // by default.
    std::vector<int> ignoredSignals;
    std::vector<int> blockedSignals;
    std::vector<ResourceLimit> limits;
    // Off: the child starts from an empty environment (`env -i`), then `environment` applies.
    bool inheritEnvironment = true;
    // Off: the child runs without address space randomisation (`setarch -R`). The kernel leaves
    // up to 8 KiB of random padding on the main thread's stack, which counts against a stack
    // limit; without it (and with a known environment, whose strings count too) a small limit
    // leaves the same room on every run.
    bool randomisedAddresses = true;
    // On (spawn only): the child reads the clock last before its execve and leaves the time in
    // memory shared with this process; spawn returns once the exec has happened (null when it
    // failed) and execed() gives that time. A start measured from it leaves out the fork and
    // whatever the scheduler did before the exec, which a clock read here would count.
    bool stampExec = false;
};

// How a child ended: its exit status, or the signal that killed it.
struct ExitStatus {
    bool exited = false;
    int code = -1;   // exit status when exited
    int signal = 0;  // terminating signal otherwise
};

class PtySession {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPatience{10000};

    // Runs argv[0] with the given arguments in a new session whose controlling terminal is the
    // pseudo-terminal, started as a shell starts a program: every signal at its default action
    // and unblocked (save what the options ignore or block), no descriptor open beyond 0 to 2.
    // argv[0] is a path, or a name looked up here as findExecutable does, so that the child
    // makes one execve only. Returns null when the program is not found or the pseudo-terminal
    // cannot be made.
    static std::unique_ptr<PtySession> spawn(const std::vector<std::string>& argv,
                                             const PtyOptions& options = {});
    // Forks and runs body in the child the same way; its return value is the exit status.
    static std::unique_ptr<PtySession> forkFunction(const std::function<int()>& body,
                                                    const PtyOptions& options = {});

    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t pid() const { return pid_; }
    // The child's clock just before its execve, with stampExec.
    std::optional<Clock::time_point> execed() const { return execed_; }
    int masterFd() const { return master_; }
    // The read end of the child's standard output with stdoutToPipe, else -1.
    int stdoutPipe() const { return stdoutPipe_; }
    // Closes that read end: the child's next write to standard output fails with EPIPE.
    void closeStdoutPipe();

    void write(std::string_view bytes);
    // Reads what arrives until `needle` has appeared in the output after `from` (a byte offset
    // into output()), or until the time-out. True when it appeared.
    bool waitFor(std::string_view needle, std::chrono::milliseconds timeout = kPatience,
                 std::size_t from = 0);
    // Reads for the given time, however much arrives.
    void readFor(std::chrono::milliseconds duration);
    // Everything read from the terminal so far (probe replies are not included; probe requests
    // are).
    const std::string& output() const { return output_; }

    // Sets the window size (TIOCSWINSZ on the master); the kernel sends SIGWINCH to the
    // foreground group.
    void resize(int columns, int rows);
    void signal(int signo);
    // Closes the master side: the terminal hangs up, and reads on it fail from then on.
    void hangUp();

    // Waits for the child to end while still reading its output (so it never blocks writing).
    std::optional<ExitStatus> waitExit(std::chrono::milliseconds timeout = kPatience);
    // Whether the child still runs, reading nothing: for a caller that reads the master side
    // itself. An ended child is reaped here and its status kept for waitExit.
    bool running();

    // The terminal's current attributes (the slave's, read through the master).
    std::optional<termios> attributes() const;

  private:
    PtySession() = default;
    static std::unique_ptr<PtySession> start(const std::function<void()>& childBody,
                                             const PtyOptions& options);
    // One read of at most what is available, waiting up to `timeout`; false when nothing came.
    bool readOnce(std::chrono::milliseconds timeout);
    void answerQueries();

    int master_ = -1;
    int stdoutPipe_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool answer_ = true;
    std::size_t scanned_ = 0;  // how far output_ has been searched for probe requests
    std::string output_;
    std::optional<ExitStatus> status_;
    std::optional<Clock::time_point> execed_;
};

// The pseudo-terminal's own side opened once more, to stop and restart its output as XOFF and
// XON do: the program's writes then block or find no room until it is restarted. Restarted when
// done with; a terminal that has gone is simply left.
class OutputFlow {
  public:
    explicit OutputFlow(const PtySession& session);
    ~OutputFlow();
    OutputFlow(const OutputFlow&) = delete;
    OutputFlow& operator=(const OutputFlow&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool stop();
    bool resume();

  private:
    int fd_;
};

// The file execvp would run for the name: the name itself when it holds a slash, else the first
// executable file of that name along this process's PATH (an empty entry is the current
// directory); none when there is no such file.
std::optional<std::string> findExecutable(const std::string& name);

// Whether two sets of terminal attributes agree in every flag and control character.
bool sameAttributes(const termios& a, const termios& b);

// Runs argv[0] with standard input from `stdinFile` and standard output and error captured,
// in a new session without any controlling terminal. Returns the exit status and stdout.
struct CapturedRun {
    ExitStatus status;
    std::string standardOutput;
    std::string standardError;
};
CapturedRun runWithoutTerminal(const std::vector<std::string>& argv, const std::string& stdinFile,
                               std::chrono::milliseconds timeout = PtySession::kPatience);

}  // namespace searchbox::test

// Measures the release program beside fzf and dialog, each under a pseudo-terminal of its own at
// 80x24: start-up to the first frame, keystroke latency, idle cost, large pastes, peak memory and
// a resize storm. Prints one table of medians with our figure divided by theirs, and beside each
// of our figures a goal worked out from the design (the repaint period, memory budgets) and from
// floors measured in the same run (a minimal program's start and echo, dd reading a paste), so
// that a goal not met is a regression of the program rather than a slow or busy machine. Owns the
// child processes it starts and nothing else; it never touches its own terminal.
//
// Usage: measure_programs path/to/searchbox [--runs N] [--quick] [--only SECTION]
//        [--programs A,B]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "terminal/runtime/repaint_schedule.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The program paints on a grid of this period: a frame stored waits for the next tick.
const double kPeriodMs =
    std::chrono::duration<double, std::milli>(sb::terminal::RepaintSchedule::kPeriod).count();

// ---------------------------------------------------------------------------------------------
// What a user sees: escape sequences taken out of the output, kept across reads.

class TextOnly {
  public:
    void feed(std::string_view bytes, std::string& out) {
        for (unsigned char c : bytes) {
            switch (state_) {
                case State::ground:
                    if (c == 0x1b)
                        state_ = State::escape;
                    else
                        out.push_back(static_cast<char>(c));
                    break;
                case State::escape:
                    if (c == '[')
                        state_ = State::csi;
                    else if (c == ']' || c == 'P' || c == '_' || c == '^')
                        state_ = State::string;
                    else if (c >= 0x20 && c <= 0x2f)
                        state_ = State::intermediate;  // ESC ( B and the like
                    else
                        state_ = State::ground;
                    break;
                case State::intermediate:
                    if (c >= 0x30) state_ = State::ground;
                    break;
                case State::csi:
                    if (c >= 0x40 && c <= 0x7e) state_ = State::ground;
                    break;
                case State::string:
                    if (c == 0x07)
                        state_ = State::ground;
                    else if (c == 0x1b)
                        state_ = State::stringEscape;
                    break;
                case State::stringEscape:
                    state_ = c == '\\' ? State::ground : State::string;
                    break;
            }
        }
    }

  private:
    enum class State { ground, escape, intermediate, csi, string, stringEscape };
    State state_ = State::ground;
};

// Output read since the last mark: the raw bytes and the text without escape sequences.
struct Seen {
    std::string raw;
    std::string text;
};
using Matcher = std::function<bool(const Seen&)>;

Matcher textHas(std::string needle) {
    return [needle = std::move(needle)](const Seen& seen) {
        return seen.text.find(needle) != std::string::npos;
    };
}
Matcher rawHas(std::string needle) {
    return [needle = std::move(needle)](const Seen& seen) {
        return seen.raw.find(needle) != std::string::npos;
    };
}
// An erase-characters sequence, CSI n X.
bool hasEraseCharacters(const std::string& raw) {
    for (std::size_t at = raw.find("\x1b["); at != std::string::npos;
         at = raw.find("\x1b[", at + 2)) {
        std::size_t i = at + 2;
        while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
        if (i > at + 2 && i < raw.size() && raw[i] == 'X') return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The programs compared and what "shown" means for each.

struct Program {
    std::string name;
    std::vector<std::string> argv;
    bool stdinFromDevNull = false;  // the program reads its list from standard input
    bool takesBracketedPaste = true;
    Matcher firstFrame;
    std::function<Matcher(char)> typed;  // the character c is on the screen
    Matcher erased;                      // the character was taken back with backspace
    Matcher cleared;                     // Ctrl+U emptied the line
    std::function<Matcher(int rows, int columns)> resized;  // painted for this final size
};

constexpr std::string_view kTopLeftCorner = "\u250f";
constexpr std::size_t kBoxWidth = 38;  // the field's 30 cells, prompt, cursor, padding, border

Program searchbox(const std::string& binary) {
    Program p;
    p.name = "searchbox";
    p.argv = {binary};
    p.firstFrame = rawHas(std::string(kTopLeftCorner));
    p.typed = [](char c) { return textHas(std::string("> ") + c); };
    p.erased = textHas("> Search");
    p.cleared = textHas("> Search");
    p.resized = [](int, int columns) {
        const std::size_t pad = (static_cast<std::size_t>(columns) - kBoxWidth) / 2;
        return textHas("\r" + std::string(pad, ' ') + std::string(kTopLeftCorner));
    };
    return p;
}

Program fzf() {
    Program p;
    p.name = "fzf";
    p.argv = {"fzf"};
    p.stdinFromDevNull = true;
    p.firstFrame = textHas("\r> ");
    p.typed = [](char c) { return textHas(std::string("> ") + c); };
    p.erased = textHas("> \r");
    p.cleared = textHas("> \r");
    p.resized = [](int, int columns) {
        // The counter's rule runs to the right edge: seven cells short of the width.
        std::string rule = "0/0 ";
        for (int i = 0; i < columns - 7; ++i) rule += "\u2500";
        return textHas(rule);
    };
    return p;
}

Program dialog() {
    Program p;
    p.name = "dialog";
    p.argv = {"dialog", "--inputbox", "text", "8", "40"};
    p.takesBracketedPaste = false;  // ESC [ 200 ~ is an unknown key: its ESC cancels the box
    p.firstFrame = textHas("<Cancel>");
    p.typed = [](char c) { return textHas(std::string(1, c)); };
    p.erased = textHas("\b \b");
    p.cleared = [](const Seen& seen) { return hasEraseCharacters(seen.raw); };
    p.resized = [](int rows, int columns) {
        // The 8x40 box is redrawn centred: the cursor goes to its top-left corner, and its
        // buttons come last.
        const std::string place = "\x1b[" + std::to_string((rows - 8) / 2) + ";" +
                                  std::to_string((columns - 40) / 2) + "H";
        return Matcher([place](const Seen& seen) {
            const std::size_t at = seen.raw.find(place);
            return at != std::string::npos && seen.raw.find("ancel", at) != std::string::npos;
        });
    };
    return p;
}

// The minimal program of the floors: one byte at its start, then every key echoed.
Program firstByte() {
    Program p;
    p.name = "first byte";
    p.argv = {SEARCHBOX_FIRST_BYTE_PROGRAM};
    p.firstFrame = rawHas("$");
    p.typed = [](char c) { return rawHas(std::string(1, c)); };
    p.erased = rawHas("\x7f");
    p.cleared = rawHas("\x15");
    p.resized = [](int, int) { return Matcher([](const Seen&) { return false; }); };
    return p;
}

// ---------------------------------------------------------------------------------------------
// /proc figures of a running child.

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> taskDirs(pid_t pid) {
    std::vector<std::string> dirs;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(base.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') dirs.push_back(base + "/" + e->d_name);
        closedir(d);
    }
    return dirs;
}

long statusField(const std::string& status, const std::string& name) {
    const std::size_t at = status.find(name + ":");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + name.size() + 1, nullptr, 10);
}

// Peak resident memory in KiB.
long vmHwmKiB(pid_t pid) {
    return statusField(readFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM");
}

struct CpuSample {
    long contextSwitches = 0;  // voluntary + involuntary, all threads
    double statMs = 0;         // utime + stime, all threads, in clock ticks
    double runMs = 0;          // time on a CPU from schedstat, all threads, in nanoseconds
    int threads = 0;
};

CpuSample sampleCpu(pid_t pid) {
    CpuSample s;
    for (const std::string& dir : taskDirs(pid)) {
        const std::string status = readFile(dir + "/status");
        s.contextSwitches += std::max(0L, statusField(status, "voluntary_ctxt_switches")) +
                             std::max(0L, statusField(status, "nonvoluntary_ctxt_switches"));
        s.runMs += std::strtod(readFile(dir + "/schedstat").c_str(), nullptr) / 1e6;
        ++s.threads;
    }
    // Fields 14 and 15 of /proc/<pid>/stat count every thread, living or ended.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::strtod(field.c_str(), nullptr);
        s.statMs = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// One program under a pseudo-terminal.

// The file that execvp would run for the name: the name itself when it holds a slash, else the
// first executable of that name along PATH.
std::optional<std::string> findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        const std::string candidate =
            (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

constexpr std::string_view kBackgroundQuery = "\x1b]11;?";
constexpr std::string_view kBackgroundReply = "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[1;1R";
// Output kept for matching: markers are short, so an older part of a flood is dropped.
constexpr std::size_t kKeepLimit = 256 * 1024;
constexpr std::size_t kKeepTail = 16 * 1024;

class Session {
  public:
    Session(const Program& program, int rows, int columns) : program_(program) {
        // The child reads the clock just before its execve and leaves the time here: a parent
        // that reads the clock itself once the exec pipe closes starts it late whenever the
        // child keeps the CPU they share.
        void* shared = mmap(nullptr, sizeof(ExecTime), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        execTime_ = new (shared) ExecTime{};
        // The search along PATH is done here, so that every program's clock starts at the
        // execve of its own file.
        const std::optional<std::string> path = findProgram(program.argv.front());
        if (!path) return;
        int execPipe[2];
        if (pipe2(execPipe, O_CLOEXEC) != 0) return;
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            close(execPipe[0]);
            setenv("TERM", "xterm-256color", 1);
            for (const char* name : {"CI", "NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "COLORTERM",
                                     "TERM_PROGRAM", "TMUX", "FZF_DEFAULT_OPTS"})
                unsetenv(name);
            if (program.stdinFromDevNull) {
                const int null = open("/dev/null", O_RDONLY);
                dup2(null, 0);
                close(null);
            }
            std::vector<char*> args;
            for (const std::string& a : program.argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execTime_->ticks.store(Clock::now().time_since_epoch().count());
            execv(path->c_str(), args.data());
            const char byte = 1;  // the exec failed
            (void)!write(execPipe[1], &byte, 1);
            _exit(127);
        }
        close(execPipe[1]);
        if (pid_ < 0) {
            close(execPipe[0]);
            return;
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        // The exec pipe closes at the moment of the exec; by then the child has left its time.
        char byte = 0;
        const ssize_t n = read(execPipe[0], &byte, 1);
        close(execPipe[0]);
        if (n != 0) {
            stop();
            pid_ = -1;
            return;
        }
        execed_ = Clock::time_point(Clock::duration(execTime_->ticks.load()));
    }
    ~Session() {
        stop();
        if (execTime_) munmap(execTime_, sizeof(ExecTime));
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    Clock::time_point execed() const { return execed_; }
    const Program& program() const { return program_; }

    // Forgets what was read so far: the next match looks only at later output.
    void mark() {
        seen_.raw.clear();
        seen_.text.clear();
    }

    // Reads until the matcher holds or the deadline passes; returns the time of the read that
    // made it hold.
    std::optional<Clock::time_point> waitFor(const Matcher& matcher, Clock::time_point deadline) {
        if (matcher(seen_)) return Clock::now();
        while (true) {
            const auto now = Clock::now();
            if (now >= deadline) return std::nullopt;
            const short got = pollOnce(POLLIN, deadline);
            if (got < 0) return std::nullopt;
            if (got == 0) continue;
            if (readAvailable() && matcher(seen_)) return Clock::now();
            if (got & (POLLHUP | POLLERR) && !alive()) return std::nullopt;
        }
    }

    // Reads whatever arrives until the given time.
    void drainUntil(Clock::time_point until) {
        while (Clock::now() < until) {
            const short got = pollOnce(POLLIN, until);
            if (got < 0) return;
            if (got > 0 && !readAvailable() && (got & (POLLHUP | POLLERR))) return;
        }
    }

    // Reads what is already waiting without blocking.
    void drainNow() { readAvailable(); }

    // Writes all of bytes, reading the output meanwhile so that neither side blocks.
    bool writeAll(std::string_view bytes, Clock::time_point deadline) {
        while (!bytes.empty()) {
            if (Clock::now() >= deadline) return false;
            const short got = pollOnce(POLLIN | POLLOUT, deadline);
            if (got < 0) return false;
            if (got & POLLIN) readAvailable();
            if (got & POLLOUT) {
                const ssize_t n =
                    write(master_, bytes.data(), std::min<std::size_t>(bytes.size(), 65536));
                if (n > 0)
                    bytes.remove_prefix(static_cast<std::size_t>(n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return false;
            }
            if (got & (POLLHUP | POLLERR)) return false;
        }
        return true;
    }

    // Whether the program still runs; an ended one is reaped here.
    bool alive() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
        return !exited_;
    }

    void stop() {
        if (pid_ > 0) {
            if (!exited_) {
                kill(pid_, SIGKILL);
                int status = 0;
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

  private:
    // Waits for the master to become ready; returns the events, 0 on time-out, -1 on failure.
    short pollOnce(short events, Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd fd{master_, events, 0};
        const int r = poll(&fd, 1, static_cast<int>(std::clamp<long long>(left + 1, 0, 1000)));
        if (r < 0) return errno == EINTR ? 0 : -1;
        if (r == 0) return 0;
        return fd.revents;
    }

    bool readAvailable() {
        bool any = false;
        char buffer[65536];
        while (true) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            any = true;
            const std::string_view chunk(buffer, static_cast<std::size_t>(n));
            answerQuery(chunk);
            seen_.raw.append(chunk);
            text_.feed(chunk, seen_.text);
            trim(seen_.raw);
            trim(seen_.text);
        }
        return any;
    }

    void answerQuery(std::string_view chunk) {
        if (answered_) return;
        queryWindow_.append(chunk);
        if (queryWindow_.find(kBackgroundQuery) != std::string::npos) {
            (void)!write(master_, kBackgroundReply.data(), kBackgroundReply.size());
            answered_ = true;
            queryWindow_.clear();
        } else if (queryWindow_.size() > 64) {
            queryWindow_.erase(0, queryWindow_.size() - kBackgroundQuery.size());
        }
    }

    static void trim(std::string& s) {
        if (s.size() > kKeepLimit) s.erase(0, s.size() - kKeepTail);
    }

    // In memory shared with the child across the fork.
    struct ExecTime {
        std::atomic<Clock::rep> ticks{0};
    };
    static_assert(std::atomic<Clock::rep>::is_always_lock_free);

    const Program& program_;
    ExecTime* execTime_ = nullptr;
    pid_t pid_ = -1;
    int master_ = -1;
    Clock::time_point execed_;
    TextOnly text_;
    Seen seen_;
    bool answered_ = false;
    bool exited_ = false;
    std::string queryWindow_;
};

// ---------------------------------------------------------------------------------------------
// Figures: a value, or why there is none.

struct Figure {
    std::optional<double> value;
    std::string note;  // "timeout > 30 s", "n/a", ...
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest-rank percentile.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t rank =
        static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

// The median of the runs that gave a value; the first failure's note when none did.
Figure medianOf(const std::vector<Figure>& runs) {
    std::vector<double> values;
    std::string note;
    for (const Figure& f : runs) {
        if (f.value)
            values.push_back(*f.value);
        else if (note.empty())
            note = f.note;
    }
    if (values.empty()) return {std::nullopt, note.empty() ? "no run" : note};
    return {median(values), ""};
}

constexpr int kRows = 24;
constexpr int kColumns = 80;
constexpr milliseconds kStartPatience{10000};
constexpr milliseconds kKeyPatience{3000};
constexpr milliseconds kSettle{300};

Figure timeoutNote(milliseconds limit) {
    return {std::nullopt, "timeout > " + std::to_string(limit.count() / 1000) + " s"};
}

// Starts a session and waits for its first frame; null when it never shows.
std::unique_ptr<Session> startSession(const Program& program, int rows = kRows,
                                      int columns = kColumns,
                                      std::optional<double>* startMs = nullptr) {
    auto session = std::make_unique<Session>(program, rows, columns);
    if (!session->ok()) return nullptr;
    const auto shown = session->waitFor(program.firstFrame, Clock::now() + kStartPatience);
    if (!shown) return nullptr;
    if (startMs) *startMs = msBetween(session->execed(), *shown);
    return session;
}

// 1. Start-up: from the exec to the first frame's read.
Figure measureStart(const Program& program) {
    std::optional<double> ms;
    auto session = startSession(program, kRows, kColumns, &ms);
    if (!session) return {std::nullopt, "no first frame"};
    return {ms, ""};
}

// 2 and 5. Keystrokes at irregular times, a character then backspace; and the session's peak
// memory at the end.
struct KeyFigures {
    Figure median, p99, peakKiB;
};

KeyFigures measureKeys(const Program& program, int keys, std::mt19937& random) {
    auto session = startSession(program);
    if (!session) return {{std::nullopt, "no first frame"}, {std::nullopt, "no first frame"}, {}};
    session->drainUntil(Clock::now() + kSettle);
    std::uniform_int_distribution<int> gap(20, 120);
    const std::string letters = "abcdefghijklmnoprstuvwyz";  // no q: a lone q quits searchbox
    std::vector<double> latencies;
    int missed = 0;
    for (int i = 0; i < keys; ++i) {
        session->drainUntil(Clock::now() + milliseconds(gap(random)));
        session->drainNow();
        session->mark();
        const bool typing = i % 2 == 0;
        const char key =
            typing ? letters[static_cast<std::size_t>(i / 2) % letters.size()] : '\x7f';
        const Matcher shown = typing ? program.typed(key) : program.erased;
        const auto written = Clock::now();
        if (!session->writeAll(std::string_view(&key, 1), written + kKeyPatience)) break;
        const auto at = session->waitFor(shown, written + kKeyPatience);
        if (at)
            latencies.push_back(msBetween(written, *at));
        else
            ++missed;
    }
    KeyFigures f;
    const long peak = vmHwmKiB(session->pid());
    if (peak > 0) f.peakKiB = {static_cast<double>(peak), ""};
    if (latencies.empty() || missed > keys / 10) {
        f.median = f.p99 = {std::nullopt, std::to_string(missed) + " keys never shown"};
        return f;
    }
    std::fprintf(stderr,
                 "  %s: %zu keys shown, %d missed; min %.2f, median %.2f, p99 %.2f, max %.2f ms\n",
                 program.name.c_str(), latencies.size(), missed,
                 *std::min_element(latencies.begin(), latencies.end()), median(latencies),
                 percentile(latencies, 99), *std::max_element(latencies.begin(), latencies.end()));
    f.median = {median(latencies), ""};
    f.p99 = {percentile(latencies, 99), ""};
    return f;
}

// 3. Idle: wake-ups and CPU time per second over a quiet stretch with the cursor blinking.
struct IdleFigures {
    Figure wakeups, statMs, runMs;
    int threads = 0;
};

IdleFigures measureIdle(const Program& program, milliseconds stretch) {
    IdleFigures f;
    auto session = startSession(program);
    if (!session) {
        f.wakeups = f.statMs = f.runMs = {std::nullopt, "no first frame"};
        return f;
    }
    session->drainUntil(Clock::now() + milliseconds(2000));  // let the start-up settle
    const CpuSample before = sampleCpu(session->pid());
    const auto from = Clock::now();
    session->drainUntil(from + stretch);
    const CpuSample after = sampleCpu(session->pid());
    const double seconds = msBetween(from, Clock::now()) / 1000.0;
    f.wakeups = {static_cast<double>(after.contextSwitches - before.contextSwitches) / seconds, ""};
    f.statMs = {(after.statMs - before.statMs) / seconds, ""};
    f.runMs = {(after.runMs - before.runMs) / seconds, ""};
    f.threads = after.threads;
    return f;
}

// 4. A character, then a paste written whole, then Ctrl+U: the time from the end of the paste (and
// from its start) until the emptied line is shown, and the peak memory afterwards.
struct PasteFigures {
    Figure afterWritten, fromStart, peakKiB, extraBytesPerByte;
};

constexpr milliseconds kPasteWritePatience{60000};
constexpr milliseconds kPasteShowPatience{30000};

PasteFigures measurePaste(const Program& program, const std::string& body, bool bracketed) {
    PasteFigures f;
    auto fail = [&f](const std::string& note) {
        f.afterWritten = f.fromStart = f.peakKiB = f.extraBytesPerByte = {std::nullopt, note};
        return f;
    };
    if (bracketed && !program.takesBracketedPaste) return fail("n/a");
    auto session = startSession(program);
    if (!session) return fail("no first frame");
    session->drainUntil(Clock::now() + kSettle);
    // A character first, so that the emptied line differs from what is on the screen: a
    // paste and Ctrl+U painted in one go would otherwise give back the painted frame, which is
    // rightly not painted again.
    session->mark();
    if (!session->writeAll("z", Clock::now() + kKeyPatience) ||
        !session->waitFor(program.typed('z'), Clock::now() + kKeyPatience))
        return fail("first key never shown");
    session->drainUntil(Clock::now() + kSettle);
    const long baseKiB = vmHwmKiB(session->pid());
    const auto start = Clock::now();
    const bool written =
        (!bracketed || session->writeAll("\x1b[200~", start + kPasteWritePatience)) &&
        session->writeAll(body, start + kPasteWritePatience) &&
        (!bracketed || session->writeAll("\x1b[201~", start + kPasteWritePatience));
    if (!written) return fail(session->alive() ? timeoutNote(kPasteWritePatience).note : "ended");
    const auto end = Clock::now();
    session->drainNow();
    session->mark();
    if (!session->writeAll("\x15", end + kPasteShowPatience)) return fail("ended");
    const auto shown = session->waitFor(program.cleared, end + kPasteShowPatience);
    if (!shown) return fail(session->alive() ? timeoutNote(kPasteShowPatience).note : "ended");
    std::fprintf(stderr, "  %s: %zu bytes written in %.1f ms, key shown %.1f ms later\n",
                 program.name.c_str(), body.size(), msBetween(start, end), msBetween(end, *shown));
    f.afterWritten = {msBetween(end, *shown), ""};
    f.fromStart = {msBetween(start, *shown), ""};
    const long peak = vmHwmKiB(session->pid());
    if (peak > 0) {
        f.peakKiB = {static_cast<double>(peak), ""};
        f.extraBytesPerByte = {
            static_cast<double>(peak - baseKiB) * 1024.0 / static_cast<double>(body.size()), ""};
    }
    return f;
}

// The floor that reads of at most 256 bytes set on this machine: the same bytes written to a
// program that only reads them, 256 bytes at a time, under a pseudo-terminal in raw mode.
Figure measureReadFloor(const std::string& body) {
    Program reader;
    reader.name = "dd";
    reader.argv = {"sh", "-c",
                   "stty raw -echo && echo ready && exec dd bs=256 of=/dev/null status=none"};
    Session session(reader, kRows, kColumns);
    if (!session.ok() || !session.waitFor(textHas("ready"), Clock::now() + kStartPatience))
        return {std::nullopt, "dd did not start"};
    session.drainUntil(Clock::now() + milliseconds(50));
    const auto start = Clock::now();
    if (!session.writeAll(body, start + kPasteWritePatience))
        return timeoutNote(kPasteWritePatience);
    return {msBetween(start, Clock::now()), ""};
}

// 6. A resize storm: 1000 size changes within one second, alternating two sizes and ending on a
// third, wider one; the time from the last change until that size is painted, and the peak memory.
struct ResizeFigures {
    Figure finalPainted, peakKiB;
};

constexpr int kStormRows = 28;
constexpr int kStormColumns = 90;
constexpr int kFinalRows = 30;
constexpr int kFinalColumns = 100;

ResizeFigures measureResize(const Program& program, int changes) {
    ResizeFigures f;
    auto session = startSession(program);
    if (!session) {
        f.finalPainted = f.peakKiB = {std::nullopt, "no first frame"};
        return f;
    }
    session->drainUntil(Clock::now() + kSettle);
    const pid_t group = session->pid();  // the session leader heads its own process group
    const auto start = Clock::now();
    const auto step = std::chrono::microseconds(950);
    Clock::time_point last;
    for (int i = 0; i < changes; ++i) {
        const bool final = i == changes - 1;
        winsize size{};
        size.ws_row = static_cast<unsigned short>(final ? kFinalRows : i % 2 ? kRows : kStormRows);
        size.ws_col = static_cast<unsigned short>(final   ? kFinalColumns
                                                  : i % 2 ? kColumns
                                                          : kStormColumns);
        while (Clock::now() < start + step * i) session->drainNow();
        if (final) {
            session->drainNow();
            session->mark();
        }
        ioctl(session->master(), TIOCSWINSZ, &size);
        kill(-group, SIGWINCH);
        last = Clock::now();
    }
    const double stormMs = msBetween(start, last);
    const auto shown =
        session->waitFor(program.resized(kFinalRows, kFinalColumns), last + milliseconds(10000));
    if (!shown) {
        f.finalPainted = {std::nullopt, session->alive() ? "final size never painted" : "ended"};
    } else {
        f.finalPainted = {msBetween(last, *shown), ""};
        // The final size must stay: no later paint may show one of the storm's sizes.
        session->mark();
        session->drainUntil(Clock::now() + kSettle);
        if (session->waitFor(program.resized(kStormRows, kStormColumns), Clock::now()) ||
            session->waitFor(program.resized(kRows, kColumns), Clock::now()))
            f.finalPainted = {std::nullopt, "an earlier size was painted after the final one"};
        std::fprintf(stderr, "  %s: %d changes in %.1f ms, final size painted %.2f ms later\n",
                     program.name.c_str(), changes, stormMs, msBetween(last, *shown));
    }
    if (stormMs > 1100)
        f.finalPainted.note = "storm took " + std::to_string(static_cast<int>(stormMs)) + " ms";
    const long peak = vmHwmKiB(session->pid());
    if (peak > 0) f.peakKiB = {static_cast<double>(peak), ""};
    return f;
}

// ---------------------------------------------------------------------------------------------
// The table.

struct Row {
    std::string measure;
    std::string unit;
    std::vector<Figure> figures;  // one per program, ours first
    std::string goal;             // empty when none
    std::function<bool(double)> meets;
};

std::string show(const Figure& f, int decimals) {
    if (!f.value) return f.note;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *f.value);
    std::string s = buffer;
    if (!f.note.empty()) s += " (" + f.note + ")";
    return s;
}

std::string ratio(const Figure& ours, const Figure& theirs) {
    if (!ours.value || !theirs.value) {
        // Theirs ran out of time where ours finished.
        if (ours.value && theirs.note.rfind("timeout", 0) == 0) return "< 1";
        return "-";
    }
    if (*theirs.value == 0) return *ours.value == 0 ? "1" : "inf";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", *ours.value / *theirs.value);
    return buffer;
}

int decimalsFor(const std::string& unit) {
    if (unit == "B/B") return 2;
    if (unit == "MiB") return 1;
    return 2;
}

void printTable(const std::vector<Row>& rows, const std::vector<std::string>& names) {
    std::printf("| measure | unit |");
    for (const std::string& n : names) std::printf(" %s |", n.c_str());
    for (std::size_t i = 1; i < names.size(); ++i) std::printf(" ours/%s |", names[i].c_str());
    std::printf(" goal | met |\n|---|---|");
    for (std::size_t i = 0; i < names.size() * 2 - 1; ++i) std::printf("---:|");
    std::printf("---|---|\n");
    for (const Row& row : rows) {
        const int decimals = decimalsFor(row.unit);
        std::printf("| %s | %s |", row.measure.c_str(), row.unit.c_str());
        for (const Figure& f : row.figures) std::printf(" %s |", show(f, decimals).c_str());
        for (std::size_t i = 1; i < row.figures.size(); ++i)
            std::printf(" %s |", ratio(row.figures[0], row.figures[i]).c_str());
        std::string met = "";
        if (row.meets && row.figures[0].value)
            met = row.meets(*row.figures[0].value) ? "yes" : "NO";
        std::printf(" %s | %s |\n", row.goal.c_str(), met.c_str());
    }
}

Figure kibToMib(const Figure& f) {
    if (!f.value) return f;
    return {*f.value / 1024.0, f.note};
}

std::string fixed(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// The goal of a row whose limit is worked out in this run: at most `limit`, shown with the sum
// or product it came from. Without its floor the row has no goal, and says why.
void setGoal(Row& row, std::optional<double> limit, const std::string& how,
             const std::string& missing = "") {
    if (!limit) {
        row.goal = "no floor: " + missing;
        row.meets = nullptr;
        return;
    }
    row.goal = "<= " + fixed(*limit) + " (" + how + ")";
    row.meets = [limit = *limit](double v) { return v <= limit; };
}

// A floor measured in this run, shown in our column only: it belongs to the machine, not to a
// program.
Row floorRow(const std::string& measure, const std::string& unit, const Figure& floor,
             std::size_t columns) {
    std::vector<Figure> figures(columns, Figure{std::nullopt, "-"});
    figures[0] = floor;
    return {"  floor: " + measure, unit, figures, "", nullptr};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s path/to/searchbox [--runs N] [--quick] [--only "
                     "start|keys|idle|paste|resize] [--programs name,name]\n",
                     argv[0]);
        return 2;
    }
    const std::string binary = argv[1];
    int runs = 3;
    bool quick = false;
    std::string only;    // one section of the table
    std::string chosen;  // a comma-separated list of program names
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--quick")
            quick = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--programs" && i + 1 < argc)
            chosen = argv[++i];
    }
    auto wanted = [&only](std::string_view section) { return only.empty() || only == section; };
    signal(SIGPIPE, SIG_IGN);

    std::vector<Program> programs;
    for (Program p : {searchbox(binary), fzf(), dialog()})
        if (chosen.empty() || ("," + chosen + ",").find("," + p.name + ",") != std::string::npos)
            programs.push_back(std::move(p));
    if (programs.empty()) return 2;
    std::vector<std::string> names;
    for (const Program& p : programs) names.push_back(p.name);
    const int startRuns = quick ? 5 : 20;
    const int keys = quick ? 40 : 200;
    // The final paint of a storm falls anywhere on the repaint grid: more runs steady the median.
    const int resizeRuns = std::max(runs, quick ? 1 : 5);
    const milliseconds idleStretch = quick ? milliseconds(3000) : milliseconds(10000);
    constexpr std::size_t kMiB = 1024 * 1024;
    std::mt19937 random(20261221);

    // Pasted text: printable, no line breaks (Enter would accept in fzf and dialog), no q.
    auto pasteBody = [](std::size_t size) {
        const std::string pattern = "the pasted text runs on without a line break, ";
        std::string body;
        body.reserve(size);
        while (body.size() < size) body += pattern;
        body.resize(size);
        return body;
    };

    std::vector<Row> table;
    auto progress = [](const std::string& what) {
        std::fprintf(stderr, "measuring: %s\n", what.c_str());
    };

    // The minimal program whose start and echo are the floors of the start-up and key goals.
    const Program floorProgram = firstByte();

    // 1. Start-up. The first frame is painted at the first tick of the repaint grid, one period
    // after the program has set the terminal up; so at most one period, the least a program's
    // start takes here, and 1 ms of the program's own work.
    if (wanted("start")) {
        Row row{"start-up to the first frame", "ms", {}, "", nullptr};
        for (const Program& p : programs) {
            progress("start-up of " + p.name);
            std::vector<Figure> all;
            for (int i = 0; i < startRuns; ++i) all.push_back(measureStart(p));
            row.figures.push_back(medianOf(all));
        }
        progress("start-up of a minimal program");
        std::vector<Figure> all;
        for (int i = 0; i < startRuns; ++i) all.push_back(measureStart(floorProgram));
        const Figure floor = medianOf(all);
        setGoal(row, floor.value ? std::optional(kPeriodMs + *floor.value + 1) : std::nullopt,
                "period " + fixed(kPeriodMs) + " + floor + 1", floor.note);
        table.push_back(row);
        table.push_back(
            floorRow("a minimal program, exec to its first byte", "ms", floor, programs.size()));
    }

    // 2 and 5. Keystrokes and the peak memory of that session; that row goes at the end, beside
    // the other memory figures.
    // A key is painted at the next tick of the repaint grid. Typed at irregular times, keys wait
    // for it uniformly between nothing and one period: half a period at the median, give or take
    // two standard errors of the median of that many waits (period / sqrt(keys)), and at most one
    // period at the 99th percentile. On top of that comes what a program that echoes each key at
    // once takes at the same rank, and 1 ms of the program's own work; at the 99th percentile 1 ms
    // more for the two thread wake-ups that a key takes beyond the echo's one (the input reader
    // hands it to the loop, whose repaint timer wakes at the tick), where a busy machine's delays
    // gather.
    std::optional<Row> sessionPeak;
    if (wanted("keys")) {
        Row med{"keystroke latency, median of " + std::to_string(keys) + " keys",
                "ms",
                {},
                "",
                nullptr};
        Row p99{"keystroke latency, 99th percentile", "ms", {}, "", nullptr};
        // The design's budget.
        Row peak{
            "peak memory of a normal session (VmHWM)", "MiB", {}, "<= 6 (budget)", [](double v) {
                return v <= 6;
            }};
        for (const Program& p : programs) {
            progress("keystrokes in " + p.name);
            KeyFigures k = measureKeys(p, keys, random);
            med.figures.push_back(k.median);
            p99.figures.push_back(k.p99);
            peak.figures.push_back(kibToMib(k.peakKiB));
        }
        progress("keystrokes echoed by a minimal program");
        std::mt19937 floorRandom(20261222);
        const KeyFigures floor = measureKeys(floorProgram, keys, floorRandom);
        auto plus = [](const Figure& f, double add) {
            return f.value ? std::optional(*f.value + add) : std::nullopt;
        };
        const double spread = kPeriodMs / std::sqrt(static_cast<double>(keys));
        setGoal(med, plus(floor.median, kPeriodMs / 2 + spread + 1),
                "half period " + fixed(kPeriodMs / 2) + " + " + fixed(spread) + " + floor + 1",
                floor.median.note);
        setGoal(p99, plus(floor.p99, kPeriodMs + 2), "period " + fixed(kPeriodMs) + " + floor + 2",
                floor.p99.note);
        table.push_back(med);
        table.push_back(
            floorRow("a minimal program's echo, median", "ms", floor.median, programs.size()));
        table.push_back(p99);
        table.push_back(floorRow("a minimal program's echo, 99th percentile", "ms", floor.p99,
                                 programs.size()));
        sessionPeak = peak;
    }

    // 3. Idle.
    if (wanted("idle")) {
        // The design's budgets: the blink paints about twice a second.
        Row wake{"idle wake-ups (context switches, all threads)",
                 "1/s",
                 {},
                 "<= 3 (budget)",
                 [](double v) { return v <= 3; }};
        // One clock tick in ten seconds reads as 1 ms/s: the schedstat row decides the goal.
        Row cpuStat{"idle CPU time (utime+stime, 10 ms ticks)", "ms/s", {}, "", nullptr};
        Row cpuRun{
            "idle CPU time (schedstat run time)", "ms/s", {}, "<= 0.50 (budget)", [](double v) {
                return v <= 0.5;
            }};
        for (const Program& p : programs) {
            progress("idle " + p.name);
            IdleFigures f = measureIdle(p, idleStretch);
            wake.figures.push_back(f.wakeups);
            cpuStat.figures.push_back(f.statMs);
            cpuRun.figures.push_back(f.runMs);
        }
        table.push_back(wake);
        table.push_back(cpuStat);
        table.push_back(cpuRun);
    }

    // 4. Pastes.
    if (wanted("paste")) {
        struct PasteCase {
            std::string label;
            std::size_t size;
            bool bracketed;
        };
        const std::size_t big = quick ? 16 * kMiB : 64 * kMiB;
        const std::vector<PasteCase> cases = {
            {"4 MiB bracketed paste", 4 * kMiB, true},
            {"4 MiB unbracketed text", 4 * kMiB, false},
            {"8 MiB bracketed paste", 8 * kMiB, true},
            {std::to_string(big / kMiB) + " MiB bracketed paste", big, true}};
        std::vector<std::vector<PasteFigures>> results(cases.size());
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const std::string body = pasteBody(cases[c].size);
            for (const Program& p : programs) {
                progress(cases[c].label + " into " + p.name);
                std::vector<PasteFigures> all;
                // A program that could not take a smaller paste in time is not given a larger one.
                bool skip = false;
                for (std::size_t earlier = 0; earlier < c; ++earlier) {
                    const PasteFigures& e = results[earlier][&p - programs.data()];
                    if (cases[earlier].bracketed == cases[c].bracketed && !e.fromStart.value &&
                        e.fromStart.note.rfind("timeout", 0) == 0)
                        skip = true;
                }
                if (skip) {
                    const Figure s{std::nullopt, "skipped (smaller paste timed out)"};
                    results[c].push_back({s, s, s, s});
                    continue;
                }
                const int n = cases[c].size >= 64 * kMiB ? 1 : runs;
                for (int i = 0; i < n; ++i) {
                    all.push_back(measurePaste(p, body, cases[c].bracketed));
                    if (!all.back().fromStart.value) break;  // a timed-out run is not repeated
                }
                std::vector<Figure> a, b, m, x;
                for (const PasteFigures& f : all) {
                    a.push_back(f.afterWritten);
                    b.push_back(f.fromStart);
                    m.push_back(f.peakKiB);
                    x.push_back(f.extraBytesPerByte);
                }
                results[c].push_back({medianOf(a), medianOf(b), medianOf(m), medianOf(x)});
            }
        }
        auto column = [&](std::size_t c, Figure PasteFigures::*field) {
            std::vector<Figure> v;
            for (const PasteFigures& f : results[c]) v.push_back(f.*field);
            return v;
        };
        table.push_back({cases[0].label + ": key shown after the paste was written", "ms",
                         column(0, &PasteFigures::afterWritten), "", nullptr});
        table.push_back({cases[0].label + ": start of paste to key shown", "ms",
                         column(0, &PasteFigures::fromStart), "", nullptr});
        table.push_back({cases[1].label + ": key shown after the text was written", "ms",
                         column(1, &PasteFigures::afterWritten), "", nullptr});
        // A program that reads slowly has taken most of the text by the time it is written.
        table.push_back({cases[1].label + ": start of text to key shown", "ms",
                         column(1, &PasteFigures::fromStart), "", nullptr});
        {
            // The program reads its input 256 bytes at a time: the same bytes read so by a
            // program that does nothing with them are the floor, and the paste's own work may add
            // a tenth to it.
            progress("the 256-byte read floor");
            const std::string body = pasteBody(cases[2].size);
            std::vector<Figure> all;
            for (int i = 0; i < runs; ++i) all.push_back(measureReadFloor(body));
            const Figure floor = medianOf(all);
            Row absorbed{cases[2].label + " absorbed: start of paste to key shown", "ms",
                         column(2, &PasteFigures::fromStart), "", nullptr};
            setGoal(absorbed, floor.value ? std::optional(1.1 * *floor.value) : std::nullopt,
                    "1.1 x floor", floor.note);
            table.push_back(absorbed);
            table.push_back(floorRow("the same 8 MiB read by dd, 256 bytes a read", "ms", floor,
                                     programs.size()));
        }
        table.push_back({cases[3].label + ": peak memory (VmHWM)", "MiB",
                         [&] {
                             std::vector<Figure> v = column(3, &PasteFigures::peakKiB);
                             for (Figure& f : v) f = kibToMib(f);
                             return v;
                         }(),
                         "", nullptr});
        table.push_back({cases[3].label + ": peak memory added per pasted byte", "B/B",
                         column(3, &PasteFigures::extraBytesPerByte), "<= 3 (budget)",
                         [](double v) { return v <= 3; }});
    }
    if (sessionPeak) table.push_back(*sessionPeak);

    // 6. Resize storm.
    if (wanted("resize")) {
        const int changes = 1000;
        Row painted{"resize storm (1000 changes in 1 s): final size painted after the last change",
                    "ms",
                    {},
                    "",
                    nullptr};
        Row peak{
            "resize storm: peak memory after it (VmHWM)", "MiB", {}, "<= 6 (budget)", [](double v) {
                return v <= 6;
            }};
        for (const Program& p : programs) {
            progress("resize storm in " + p.name);
            std::vector<Figure> a, m;
            for (int i = 0; i < resizeRuns; ++i) {
                ResizeFigures f = measureResize(p, changes);
                a.push_back(f.finalPainted);
                m.push_back(kibToMib(f.peakKiB));
            }
            painted.figures.push_back(medianOf(a));
            peak.figures.push_back(medianOf(m));
        }
        table.push_back(painted);
        table.push_back(peak);
    }

    std::printf(
        "\nMedians over repeated runs at 80x24 (start-up: %d runs; keys: %d in one session; "
        "idle: %lld s; pastes: %d runs, the largest once; resize storm: %d runs).\n\n",
        startRuns, keys, static_cast<long long>(idleStretch.count() / 1000), runs, resizeRuns);
    printTable(table, names);
    std::printf(
        "\nNotes:\n"
        "- Each program runs under its own pseudo-terminal (forkpty) with TERM=xterm-256color; the "
        "background query (OSC 11 ; ? ST, CSI 6 n) is answered as soon as it arrives. Times run "
        "from the write to the read that shows the change; start-up runs from the child's clock "
        "read just before its execve (the program found along PATH beforehand).\n"
        "- searchbox: first frame = the box's top-left corner \"\u250f\" painted; a key is shown "
        "when a paint holds \"> \" and the character, backspace and Ctrl+U when it holds \"> "
        "Search\" again; the final size when row 1 holds the corner at the centred column.\n"
        "- fzf: runs as `fzf` with standard input from /dev/null (an empty list; it opens "
        "/dev/tty for the keys). First frame = its prompt \"> \" painted; a key is shown when the "
        "prompt line is redrawn with it (\"> a\"), an emptied query when \"> \" is redrawn "
        "alone; the final size when its counter's rule \"0/0 \u2500\u2500...\" reaches the new "
        "width. It has no cursor blink of its own (the terminal blinks its cursor).\n"
        "- dialog: `dialog --inputbox text 8 40`. First frame = the box with its \"<Cancel>\" "
        "button painted; a character is shown when it is echoed, backspace when \"\\b \\b\" is "
        "written, Ctrl+U when the field is erased (CSI n X); the final size when the box is "
        "drawn at its new centred place. It has no bracketed paste: ESC [ 200 ~ is an unknown "
        "key whose ESC cancels the box, so bracketed rows are n/a. Its field takes 2048 "
        "characters and rings the bell for each one more.\n"
        "- Pastes follow one typed \"z\" (so that the emptied line is a change on the screen); "
        "they are printable text without line breaks, written whole (reading the output "
        "meanwhile), then Ctrl+U; the added memory per byte is (VmHWM after - VmHWM before) / "
        "pasted bytes. A program whose smaller paste timed out is not given a larger one. The dd "
        "row is the floor "
        "that reads of 256 bytes set: the same 8 MiB written to `dd bs=256` in raw mode.\n"
        "- Idle: 10 s (3 s with --quick) after 2 s of settling, with the cursor blinking; wake-ups "
        "are "
        "voluntary + involuntary context switches summed over /proc/<pid>/task/*/status; CPU "
        "from /proc/<pid>/stat (clock ticks of 10 ms, so small figures read as 0 or 1 tick) "
        "and from /proc/<pid>/task/*/schedstat (nanoseconds).\n"
        "- Resize storm: TIOCSWINSZ on the master and SIGWINCH to the process group, alternating "
        "90x28 and 80x24 and ending on 100x30.\n"
        "- Goals (searchbox's figures only) come from the design or from a floor measured in "
        "this run, so that NO means a regression and not a slow machine: start-up <= one "
        "repaint period (the first frame waits for the first tick of the 60 Hz grid) + the "
        "minimal program's exec to its first byte + 1 ms; keystrokes <= half a period + "
        "period/sqrt(keys) (median: the wait for the next tick and the spread of its median) + "
        "the minimal program's echo median + 1 ms, and <= one period + the echo's 99th "
        "percentile + 2 ms (99th percentile: two thread wake-ups more than the echo's); 8 MiB "
        "absorbed <= 1.1 x the dd floor; memory, idle and "
        "per-byte figures within the design's budgets. The minimal program (bench/first_byte) "
        "uses the C library alone: it writes one byte at once, then echoes each key in raw "
        "mode.\n"
        "- ours/theirs below 1 means searchbox is better (every figure is lower-is-better).\n");
    return 0;
}

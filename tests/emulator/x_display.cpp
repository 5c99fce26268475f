/*
 * Starts programs through posix_spawn with chosen descriptors, signal state and environment, and
 * builds on that to run an X server and send input to it. startProgram leaves its child running
 * and hands it over as a ChildProcess, while runProgram reads the output to its end and reaps the
 * child itself. XDisplay::start learns the display number from a pipe, and the resulting name_
 * then goes into the DISPLAY of the xdotool and xmodmap runs. Waiting for windows, focus and exits
 * is done by polling against a steady-clock deadline.
 */
#include "emulator/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "searchbox/text/utf8.h"

namespace searchbox::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kServerPatience = std::chrono::seconds(30);
constexpr auto kStopPatience = std::chrono::seconds(5);

// The result points into the strings themselves, so they must outlive it and stay unchanged while
// it is in use. The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A descriptor above the ones a child gets at 0 to 3, so that a dup2 onto 3 is never a no-op
// that leaves close-on-exec set.
int highDescriptor(int fd) {
    if (fd >= 10) return fd;
    // Takes the lowest free descriptor from 10 up, with close-on-exec set on the copy. The old
    // number is closed, so the caller must go on with the returned one.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

// Every signal at its default action and none blocked, as a shell starts a program.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() {
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        // Without these flags posix_spawn would ignore the two signal sets stored above.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// The child carries out the actions in the order they were added, so descriptor 1 must be opened
// before it is copied to 2.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

pid_t spawn(std::vector<std::string> argv, std::vector<std::string> environment,
            const FileActions& files, std::string& error) {
    SpawnAttributes attributes;
    std::vector<char*> args = pointers(argv);
    std::vector<char*> env = pointers(environment);
    pid_t pid = -1;
    // The error number is the return value, not errno. The program is looked up on the PATH of
    // this process and not on the one in env, which is why xdotool is found although its
    // environment holds only DISPLAY and LC_ALL.
    const int result = posix_spawnp(&pid, args[0], &files.actions, &attributes.attributes,
                                    args.data(), env.data());
    if (result != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(result);
        return -1;
    }
    return pid;
}

// Polls until the child is reaped or the patience runs out. A waitpid error other than EINTR also
// counts as exited, since there is then no child left to wait for; status is not filled in that
// case.
bool waitExited(pid_t pid, std::chrono::milliseconds patience, int* status) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace

ChildProcess::~ChildProcess() {
    stop();
}

// Ends the child held so far before taking over the other one. The source is left with -1, so that
// its destructor does not stop a process that now belongs here.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

// With WNOHANG waitid returns 0 whether or not the child has exited; si_pid tells the two apart,
// staying 0 while the child still runs.
bool ChildProcess::running() const {
    if (pid_ <= 0) return false;
    siginfo_t info{};
    // Looks without reaping, so that stop() still finds the child.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// Asks with SIGTERM, waits up to 5 seconds, then uses SIGKILL and waits without a limit. The check
// on pid_ matters beyond saving work: kill with -1 would signal every process this user may
// signal. Setting pid_ to -1 at the end makes a second call do nothing.
void ChildProcess::stop() {
    if (pid_ <= 0) return;
    int status = 0;
    kill(pid_, SIGTERM);
    if (!waitExited(pid_, kStopPatience, &status)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

Started startProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, const std::string& logFile) {
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Copying descriptor 1 makes both streams share one open file, so their output lands in the
    // log in the order it was written.
    posix_spawn_file_actions_adddup2(&files.actions, 1, 2);
    Started started;
    const pid_t pid = spawn(argv, environment, files, started.error);
    if (pid > 0) started.process.emplace(pid);
    return started;
}

std::optional<std::string> runProgram(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& environment) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    out[1] = highDescriptor(out[1]);
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, out[1], 1);
    posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    std::string error;
    const pid_t pid = spawn(argv, environment, files, error);
    // The parent's write end has to go before the reading starts; while it is open, read would
    // never report the end of the output.
    close(out[1]);
    if (pid <= 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    // The output is read to its end before this wait, so a program that writes more than the pipe
    // holds is not left blocked.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal or a non-zero status discards the output already collected.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

std::optional<XDisplay> XDisplay::start(const std::string& logFile, std::string& error) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error = "pipe: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    ready[1] = highDescriptor(ready[1]);
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files.actions, 1, 2);
    // dup2 clears close-on-exec on the new descriptor, so the server keeps 3 while the pipe's
    // original ends close at its exec.
    posix_spawn_file_actions_adddup2(&files.actions, ready[1], 3);
    // -displayfd: the server takes the first free display number and writes it once it accepts
    // connections, so tests running side by side never share one.
    const pid_t pid = spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")}, files, error);
    close(ready[1]);
    if (pid <= 0) {
        close(ready[0]);
        error += " (scripts/ensure-deps.sh --test installs xvfb)";
        return std::nullopt;
    }
    // From here on the server has an owner, and each early return below ends and reaps it.
    ChildProcess server(pid);
    std::string number;
    const auto deadline = Clock::now() + kServerPatience;
    // Reads byte by byte up to the newline, so "99\n" becomes ":99" below. Each poll gets only the
    // time still left. If the server dies early its end of the pipe closes, read returns 0 and the
    // loop ends without using up the 30 seconds.
    while (!number.ends_with('\n')) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{ready[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        if (read(ready[0], &c, 1) != 1) break;
        number += c;
    }
    close(ready[0]);
    if (!number.ends_with('\n')) {
        error = "Xvfb did not come up (see " + logFile + ")";
        return std::nullopt;
    }
    number.pop_back();
    return XDisplay(std::move(server), ":" + number);
}

std::vector<std::string> XDisplay::environment(const std::string& home) const {
    std::vector<std::string> environment = {
        "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "HOME=" + home,
        "LANG=C.UTF-8",
        "LC_ALL=C.UTF-8",
        "DISPLAY=" + name_,
    };
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            environment.push_back(name + std::string("=") + value);
    }
    return environment;
}

// Reports whether xdotool exited with 0; on failure *output is left as it was.
bool XDisplay::xdotool(std::vector<std::string> arguments, std::string* output) const {
    arguments.insert(arguments.begin(), "xdotool");
    // The locale decides how xdotool reads the UTF-8 of typed text.
    const std::optional<std::string> result =
        runProgram(arguments, {"DISPLAY=" + name_, "LC_ALL=C.UTF-8"});
    if (output && result) *output = *result;
    return result.has_value();
}

// Tries at least once, even with no patience at all. xdotool prints one window id per line and the
// first is taken: "123\n456\n" gives "123".
std::optional<std::string> XDisplay::waitForWindow(pid_t pid,
                                                   std::chrono::milliseconds patience) const {
    const auto deadline = Clock::now() + patience;
    do {
        std::string found;
        // xdotool exits 1 while no window matches. Only a window on the screen counts: kitty
        // makes a window and destroys it again before it shows its own.
        if (xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}, &found) &&
            !found.empty())
            return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(kPoll);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

bool XDisplay::focus(const std::string& window, std::chrono::milliseconds patience) const {
    const auto deadline = Clock::now() + patience;
    do {
        if (xdotool({"windowfocus", window})) return true;
        std::this_thread::sleep_for(kPoll);
    } while (Clock::now() < deadline);
    return false;
}

bool XDisplay::keys(const std::vector<std::string>& keyNames) const {
    std::vector<std::string> arguments = {"key", "--delay", "20"};
    arguments.insert(arguments.end(), keyNames.begin(), keyNames.end());
    return xdotool(arguments);
}

bool XDisplay::type(const std::string& text) const {
    // The mapping must be finished before xdotool starts to type.
    if (!mapCharacters(text)) return false;
    return xdotool({"type", "--delay", "20", text});
}

// xdotool types a character that the keyboard map lacks by remapping a spare keycode for each
// key press, and an emulator that reads its events late looks the key up in a map changed since:
// under load such characters come out wrong or not at all. Mapped once before typing, they are
// plain keys, and the emulator sees the new map before the first of them.
bool XDisplay::mapCharacters(const std::string& text) const {
    std::vector<char32_t> missing;
    // Characters up to 0x7e are left to the existing map. The two searches keep a character from
    // taking a second keycode, whether it repeats in this text or was given one by an earlier
    // call.
    for (const char32_t c : text::toUtf32(text)) {
        if (c > 0x7e && std::find(mapped_.begin(), mapped_.end(), c) == mapped_.end() &&
            std::find(missing.begin(), missing.end(), c) == missing.end())
            missing.push_back(c);
    }
    if (missing.empty()) return true;
    const std::optional<std::string> listed = runProgram({"xmodmap", "-pke"}, {"DISPLAY=" + name_});
    if (!listed) return false;
    const std::string& keymap = *listed;
    // Lines "keycode  93 =" with nothing after the "=" are free.
    std::vector<std::string> spare;
    std::size_t start = 0;
    while (start < keymap.size()) {
        std::size_t end = keymap.find('\n', start);
        if (end == std::string::npos) end = keymap.size();
        std::string line = keymap.substr(start, end - start);
        start = end + 1;
        while (line.ends_with(' ')) line.pop_back();
        // Cuts off the 7 letters of "keycode" and the final "=": "keycode  93 =" has 13
        // characters, so 5 remain, "  93 ". The spaces do no harm in the xmodmap expression built
        // below.
        if (line.starts_with("keycode") && line.ends_with("="))
            spare.push_back(line.substr(7, line.size() - 8));
    }
    std::vector<std::string> arguments = {"xmodmap"};
    for (const char32_t c : missing) {
        // Each missing character needs a free keycode of its own, so a text with more new
        // characters than free keycodes is refused before xmodmap changes the map.
        if (spare.empty()) return false;
        char keysym[16];
        // xmodmap accepts a keysym written as U and the hexadecimal code point: é becomes U00E9
        // and U+1F600 becomes U1F600.
        std::snprintf(keysym, sizeof keysym, "U%04X", static_cast<unsigned>(c));
        arguments.push_back("-e");
        arguments.push_back("keycode " + spare.back() + " = " + keysym);
        spare.pop_back();
        mapped_.push_back(c);
    }
    return runProgram(arguments, {"DISPLAY=" + name_}).has_value();
}

}  // namespace searchbox::test

// A virtual X display of the test's own (Xvfb on a display number that the server picks free),
// the programs started on it with a clean environment, and synthetic input through xdotool.
// Owns the processes it starts and ends them, by their ids, when it goes; touches no other
// display and no other process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace searchbox::test {

// A started program. Ended with SIGTERM (then SIGKILL) and reaped when destroyed.
class ChildProcess {
  public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    pid_t pid() const { return pid_; }
    bool running() const;
    void stop();

  private:
    pid_t pid_ = -1;
};

// Starts argv[0], looked up on PATH, with exactly this environment ("NAME=value" entries) and
// standard output and error appended to logFile. The error text when it cannot be started.
struct Started {
    std::optional<ChildProcess> process;
    std::string error;
};
Started startProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, const std::string& logFile);

// Runs a program to its end, collecting standard output; nullopt when it cannot be started or
// does not exit 0.
std::optional<std::string> runProgram(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& environment);

class XDisplay {
  public:
    // Starts Xvfb with one screen of the given size; the error text when it does not come up.
    static std::optional<XDisplay> start(const std::string& logFile, std::string& error);

    // ":N"
    const std::string& name() const { return name_; }
    // A clean environment for programs on this display: PATH, HOME, a UTF-8 locale and DISPLAY,
    // and the sanitizers' options when the test has them; nothing of the test's own terminal,
    // colour settings or CI.
    std::vector<std::string> environment(const std::string& home) const;

    // The first window that the process owns, once it has mapped one; nullopt if it does not
    // within the patience.
    std::optional<std::string> waitForWindow(pid_t pid, std::chrono::milliseconds patience) const;
    // Gives the window the keyboard focus, trying again until it is mapped and takes it.
    bool focus(const std::string& window, std::chrono::milliseconds patience) const;
    // Presses keys (xdotool key names, such as "ctrl+Left" or "F12") one after another.
    bool keys(const std::vector<std::string>& keyNames) const;
    // Types the UTF-8 text character by character.
    bool type(const std::string& text) const;

  private:
    XDisplay(ChildProcess server, std::string name)
        : server_(std::move(server)), name_(std::move(name)) {}
    bool xdotool(std::vector<std::string> arguments, std::string* output = nullptr) const;
    bool mapCharacters(const std::string& text) const;

    ChildProcess server_;
    std::string name_;
    mutable std::vector<char32_t> mapped_;  // characters given keycodes of their own
};

}  // namespace searchbox::test

/*
 * Forks a body into a process group of its own, in the background or as the terminal's foreground
 * job, and turns its wait status into one number. Parent and child both call setpgid, so the group
 * is there whichever of them runs first. The foreground variant also hands over the terminal and
 * then reports each stop and continue until the job ends. The remaining functions read a
 * descriptor to its end or line by line, and fetch or judge terminal attributes.
 */
#include "support/forked_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace searchbox::test {
namespace {

void writeText(int fd, const std::string& text) {
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
}

// The shell's convention: a body ended by SIGTERM (15) gives 128 + 15 = 143. A failed fork also
// gives 125, so a body should not use that number for itself.
int statusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 125;
}

}  // namespace

PtyOptions quietTerminal() {
    PtyOptions options;
    options.environment = {"TERM=tmux-256color"};
    return options;
}

std::optional<termios> freshTerminalAttributes() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return std::nullopt;
    termios attributes{};
    const bool read = ::tcgetattr(slave, &attributes) == 0;
    ::close(master);
    ::close(slave);
    if (!read) return std::nullopt;
    return attributes;
}

bool isRaw(const termios& attributes) {
    return (attributes.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
           (attributes.c_oflag & OPOST) == 0;
}

std::string readToEnd(int fd) {
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the text as end of file does, since a pseudo-terminal's master fails
        // with EIO once its other side is closed.
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd pfd{fd, POLLIN, 0};
        // A signal or an expired wait only goes round again; the check of the time left above
        // decides when to give up.
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char byte = 0;
        // One byte at a time, so that nothing after the LF is taken and the next call starts at
        // the next line.
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (byte == '\n') return line;
        line += byte;
    }
}

int runInBackgroundGroup(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTIN, SIG_IGN);
        ::signal(SIGTTOU, SIG_IGN);
        ::_exit(body());
    }
    ::setpgid(pid, pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return statusOf(status);
}

int runAsForegroundJob(const std::function<int()>& body, int reportFd) {
    const pid_t pid = ::fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        ::setpgid(0, 0);
        // Start only once the job holds the terminal, as a shell's job does.
        for (int i = 0; i < 10000 && ::tcgetpgrp(STDIN_FILENO) != ::getpgrp(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::_exit(body());
    }
    ::setpgid(pid, pid);
    ::tcsetpgrp(STDIN_FILENO, pid);
    writeText(reportFd, "pid " + std::to_string(pid) + "\n");
    for (;;) {
        int status = 0;
        // Without these two flags waitpid would stay silent while the job is stopped. Only an exit
        // or a fatal signal leaves the loop.
        if (::waitpid(pid, &status, WUNTRACED | WCONTINUED) < 0) {
            if (errno == EINTR) continue;
            return 125;
        }
        if (WIFSTOPPED(status)) {
            writeText(reportFd, "stopped " + std::to_string(WSTOPSIG(status)) + "\n");
        } else if (WIFCONTINUED(status)) {
            writeText(reportFd, "continued\n");
        } else {
            return statusOf(status);
        }
    }
}

}  // namespace searchbox::test

// The table of child processes: the end of a run ends every child in it with its process group
// and reaps it, leaves alone a child its command took back, and the signal handler's kill; a full
// table refuses a place instead of losing a child.
#include "searchbox/core/child_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/processes.h"
#include "support/temp_dir.h"

namespace searchbox::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::runningInGroup;
using test::TempDir;
using test::waitUntilGone;

constexpr auto kPatience = 10s;

// Starts `script` under /bin/sh as the leader of a process group of its own, as a command does,
// and puts it in its place in the table.
pid_t startInGroup(const std::string& script, ChildProcessSlot& slot) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    slot.started(pid);
    return pid;
}

bool waitForFile(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A test that fails leaves nothing running behind it.
void killGroupAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(ChildProcesses, TheEndOfARunEndsEveryChildWithItsGroupAndReapsIt) {
    TempDir dir;
    const std::string ready = (dir.path() / "ready").string();
    struct Case {
        const char* what;
        std::string script;  // touches its ready file once its traps are set
    };
    const std::vector<Case> cases = {
        {"ends when asked", "touch " + ready + ".0; exec sleep 1000"},
        {"ignores SIGTERM", "trap '' TERM; touch " + ready + ".1; while :; do sleep 1; done"},
        {"started something that ignores SIGTERM",
         "(trap '' TERM; touch " + ready + ".2; exec sleep 1000) & exec sleep 1000"},
    };
    std::vector<std::unique_ptr<ChildProcessSlot>> slots;
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        slots.push_back(std::make_unique<ChildProcessSlot>());
        ASSERT_TRUE(slots.back()->reserve());
        children.push_back(startInGroup(cases[i].script, *slots.back()));
        ASSERT_TRUE(waitForFile(ready + "." + std::to_string(i))) << cases[i].what;
    }

    endChildProcesses();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        errno = 0;
        EXPECT_EQ(::waitpid(children[i], nullptr, WNOHANG), -1) << "not reaped by the end";
        EXPECT_EQ(errno, ECHILD);
        EXPECT_FALSE(slots[i]->holds());
        EXPECT_FALSE(slots[i]->release()) << "the end of the run took it";
        EXPECT_TRUE(waitUntilGone(children[i], kPatience))
            << runningInGroup(children[i]).size() << " left in its group";
        killGroupAndReap(children[i]);
    }
}

TEST(ChildProcesses, AChildItsCommandTookBackIsLeftAlone) {
    ChildProcessSlot slot;
    ASSERT_TRUE(slot.reserve());
    const pid_t child = startInGroup("exec sleep 1000", slot);
    EXPECT_TRUE(slot.holds());
    ASSERT_TRUE(slot.release());
    endChildProcesses();
    EXPECT_TRUE(test::processRuns(child));
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);
    killGroupAndReap(child);
}

TEST(ChildProcesses, AFullTableRefusesAPlaceAndFreesTheUnused) {
    std::vector<std::unique_ptr<ChildProcessSlot>> taken;
    for (;;) {
        auto slot = std::make_unique<ChildProcessSlot>();
        if (!slot->reserve()) break;
        taken.push_back(std::move(slot));
        ASSERT_LT(taken.size(), 100000u) << "the table never fills";
    }
    // Room for far more than the few workers that run commands at once.
    EXPECT_GE(taken.size(), 16u);
    // A child that never started gives its place back at once; one never started at all, when
    // its command ends.
    taken.back()->started(0);
    EXPECT_TRUE(ChildProcessSlot().reserve());
    taken.front().reset();
    EXPECT_TRUE(ChildProcessSlot().reserve());
    taken.clear();
    EXPECT_TRUE(ChildProcessSlot().reserve());
}

// The handler's kill, from a signal handler in a process of its own that then dies of the
// signal, as the ending-signal handler does; no child may start after it.
TEST(ChildProcesses, ASignalHandlerKillsEveryChildAndItsGroup) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::close(fds[0]);
        // The table is the helper's copy: its children alone.
        static ChildProcessSlot slot;
        if (!slot.reserve()) ::_exit(1);
        const pid_t child = startInGroup("(exec sleep 1000) & exec sleep 1000", slot);
        if (::write(fds[1], &child, sizeof child) != sizeof child) ::_exit(1);
        struct sigaction action = {};
        action.sa_handler = [](int signo) {
            killChildProcesses();
            ChildProcessSlot late;
            if (late.reserve()) ::_exit(3);
            ::signal(signo, SIG_DFL);
            ::raise(signo);
        };
        ::sigaction(SIGUSR1, &action, nullptr);
        ::raise(SIGUSR1);
        ::_exit(1);
    }
    ::close(fds[1]);
    pid_t child = 0;
    ASSERT_EQ(::read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1) << status;
    EXPECT_TRUE(waitUntilGone(child, kPatience))
        << runningInGroup(child).size() << " left in its group";
    ::kill(-child, SIGKILL);
}

}  // namespace
}  // namespace searchbox::core

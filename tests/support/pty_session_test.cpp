// The session's own contract where the measuring program leans on it: the exec's time stamped by
// the child, no session for a program that never reached its exec, a liveness check that leaves
// the output to its reader, and the look-up along PATH made before the fork.
#include "support/pty_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace searchbox::test {
namespace {

using namespace std::chrono_literals;
using Clock = PtySession::Clock;

PtyOptions stamped() {
    PtyOptions options;
    options.stampExec = true;
    return options;
}

TEST(PtySession, TheStampedExecFallsBetweenTheCallAndItsReturn) {
    const Clock::time_point before = Clock::now();
    // A name without a slash: found along PATH here, executed by the child at once.
    auto session = PtySession::spawn({"sh", "-c", "printf started"}, stamped());
    const Clock::time_point after = Clock::now();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->execed());
    EXPECT_GE(*session->execed(), before);
    EXPECT_LE(*session->execed(), after);
    EXPECT_TRUE(session->waitFor("started"));
}

TEST(PtySession, NoSessionForAProgramThatNeverReachedItsExec) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string stdinFile;
    };
    const Case cases[] = {
        {"not on PATH", {"surely-no-such-program-here"}, ""},
        {"the exec fails", {"/nonexistent/program"}, ""},
        // The child gives up in its own set-up, before any exec: it closes the pipe as an exec
        // would, but never stamped a time.
        {"ended before the exec", {"/bin/true"}, "/nonexistent/input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions options = stamped();
        options.stdinFile = c.stdinFile;
        EXPECT_EQ(PtySession::spawn(c.argv, options), nullptr);
    }
}

TEST(PtySession, RunningLeavesTheOutputToItsReader) {
    auto session = PtySession::spawn({"/bin/sh", "-c", "printf written; exit 3"});
    ASSERT_TRUE(session);
    const Clock::time_point deadline = Clock::now() + PtySession::kPatience;
    while (session->running() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(session->running()) << "the child never ended";
    EXPECT_TRUE(session->output().empty());
    // What the child wrote is still there to read, and its status was kept.
    EXPECT_TRUE(session->waitFor("written"));
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 3);
}

TEST(FindExecutable, APathIsTakenAsItIsAndANameIsLookedUpAlongPath) {
    EXPECT_EQ(findExecutable("/bin/sh"), "/bin/sh");
    EXPECT_EQ(findExecutable("./relative/program"), "./relative/program");
    EXPECT_EQ(findExecutable("surely-no-such-program-here"), std::nullopt);
    const std::optional<std::string> sh = findExecutable("sh");
    ASSERT_TRUE(sh);
    EXPECT_TRUE(sh->ends_with("/sh")) << *sh;
    EXPECT_EQ(::access(sh->c_str(), X_OK), 0) << *sh;
}

}  // namespace
}  // namespace searchbox::test

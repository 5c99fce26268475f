// A run whose model overflows a stack, on the loop's own thread (in Update) or on a worker (in a
// command), in a forked child under a pseudo-terminal as main runs it. The overflow once killed
// the process at once with the terminal still raw and on the alternate screen: its fault handler
// had no stack to run on. Now the terminal is given back (the end's sequences, the attributes)
// and the process dies of SIGSEGV, as a shell reports with status 128 + 11.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "searchbox/input/key_event.h"
#include "searchbox/runtime/runner.h"
#include "support/forked_run.h"
#include "support/pty_session.h"
#include "support/stack_overflow.h"

namespace searchbox::runtime {

using namespace searchbox::core;
using namespace searchbox::input;
namespace {

using test::PtySession;

int gGoFd = -1;

// Overflows on the loop's thread when "x" is typed, or on a worker once the test says go.
struct OverflowModel {
    bool onWorker = false;

    Cmd Init() const {
        if (!onWorker) return {};
        return [] {
            char go = 0;
            [[maybe_unused]] const ssize_t n = ::read(gGoFd, &go, 1);
            test::recurseWithoutEnd(0);
            return Msg{};
        };
    }
    std::pair<OverflowModel, Cmd> Update(const Msg& msg) const {
        const KeyEvent* key = msgAs<KeyEvent>(msg);
        if (key && keyName(*key) == "x") test::recurseWithoutEnd(0);
        return {*this, {}};
    }
    std::string View() const { return "deep"; }
};

struct OverflowCase {
    const char* name;
    bool onWorker;
};

class StackOverflow : public testing::TestWithParam<OverflowCase> {};

TEST_P(StackOverflow, GivesTheTerminalBackThenDiesOfSigsegv) {
    struct sigaction current = {};
    ::sigaction(SIGSEGV, nullptr, &current);
    if (current.sa_handler != SIG_DFL) GTEST_SKIP() << "a sanitizer handles SIGSEGV here";
    const OverflowCase& c = GetParam();
    const auto before = test::freshTerminalAttributes();
    ASSERT_TRUE(before);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    auto session = PtySession::forkFunction(
        [&go, &c] {
            ::close(go[1]);
            gGoFd = go[0];
            return test::runAsMain(OverflowModel{c.onWorker});
        },
        test::quietTerminal());
    ::close(go[0]);
    ASSERT_NE(session, nullptr);
    // The first paint whole, so that the end is all that follows.
    ASSERT_TRUE(session->waitFor("deep"));
    ASSERT_TRUE(
        session->waitFor("\x1b[1;H", PtySession::kPatience, session->output().find("deep")));
    const std::size_t mark = session->output().size();
    if (c.onWorker) {
        const char byte = 'g';
        EXPECT_EQ(::write(go[1], &byte, 1), 1);
    } else {
        session->write("x");
    }
    const auto status = session->waitExit();
    ::close(go[1]);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited) << "exited with " << status->code;
    EXPECT_EQ(status->signal, SIGSEGV);
    EXPECT_EQ(session->output().substr(mark), test::kEndSequences);
    const auto after = session->attributes();
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::sameAttributes(*after, *before));
}

INSTANTIATE_TEST_SUITE_P(Threads, StackOverflow,
                         testing::Values(OverflowCase{"InUpdateOnTheLoop", false},
                                         OverflowCase{"InACommandOnAWorker", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace searchbox::runtime

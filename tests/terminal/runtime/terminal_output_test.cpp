// The output's report of a terminal that has gone: the first write to find it reports the
// hang-up, once, whichever way it writes; a pipe whose reader has gone is only a failed write.
#include "terminal/runtime/terminal_output.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace searchbox::terminal {
namespace {

struct CountedHangUps {
    std::atomic<int> count{0};
    void watch(TerminalOutput& output) {
        output.onHangUp([this] { ++count; });
    }
};

TEST(TerminalOutput, AWriteToATerminalThatHasGoneReportsTheHangUpOnce) {
    for (const bool nonBlocking : {false, true}) {
        SCOPED_TRACE(nonBlocking ? "through the non-blocking opening" : "blocking");
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        TerminalOutput output(slave);
        CountedHangUps hangUps;
        hangUps.watch(output);
        if (nonBlocking) output.openNonBlocking();
        output.write("before");
        EXPECT_EQ(hangUps.count, 0);
        ::close(master);
        output.write("after");
        output.writePaint("a paint");
        EXPECT_EQ(hangUps.count, 1);
        ::close(slave);
    }
}

TEST(TerminalOutput, APipeWhoseReaderHasGoneIsNoHangUp) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    {
        TerminalOutput output(fds[1]);
        CountedHangUps hangUps;
        hangUps.watch(output);
        output.openNonBlocking();
        output.write("nobody reads this");
        EXPECT_EQ(hangUps.count, 0);
    }
    ::close(fds[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace searchbox::terminal

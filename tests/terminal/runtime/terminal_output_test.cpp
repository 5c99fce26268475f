// The output's report of a terminal that has gone: the first write to find it reports the
// hang-up, once, whichever way it writes; a pipe whose reader has gone is only a failed write.
// On a terminal that has stopped reading: the give-back goes out ahead of the paints it holds,
// and pausing paints frees a paint that waits on it.
#include "terminal/runtime/terminal_output.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <poll.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace searchbox::runtime {

using namespace searchbox::core;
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

// A raw pseudo-terminal whose master side nobody reads until a test drains it.
struct UnreadTerminal {
    int master = -1;
    int slave = -1;

    UnreadTerminal() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
    }
    ~UnreadTerminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    UnreadTerminal(const UnreadTerminal&) = delete;
    UnreadTerminal& operator=(const UnreadTerminal&) = delete;

    // Paints written without waiting until the terminal takes no more: how many bytes it took.
    // The kernel moves what was written on to the reading side a moment later, which makes room
    // again: full means full after a pause too.
    static std::size_t fill(TerminalOutput& output) {
        const std::string paint(4096, 'p');
        std::size_t taken = 0;
        for (int round = 0; round < 100; ++round) {
            std::size_t now = 0;
            for (;;) {
                const auto held = output.hold();
                const std::optional<std::size_t> n = output.writeAvailableHeld(paint);
                if (!n) return taken;
                now += *n;
                if (*n < paint.size()) break;
            }
            taken += now;
            if (now == 0 && round > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return taken;
    }

    // Everything the master side can read now.
    std::string drain() const {
        std::string bytes;
        char buffer[4096];
        pollfd fd = {master, POLLIN, 0};
        while (::poll(&fd, 1, 200) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
};

TEST(TerminalOutput, TheGiveBackGoesOutAheadOfPaintsTheTerminalHasNotSent) {
    UnreadTerminal terminal;
    ASSERT_GE(terminal.slave, 0);
    TerminalOutput output(terminal.slave);
    output.openNonBlocking();
    const std::size_t painted = UnreadTerminal::fill(output);
    ASSERT_GT(painted, 0u);
    constexpr std::string_view kGiveBack = "\x1b[?25h\x1b[?1049l";
    const auto start = std::chrono::steady_clock::now();
    {
        const auto held = output.hold();
        output.writeAheadOfUnsentHeld(kGiveBack,
                                      std::chrono::steady_clock::now() + std::chrono::seconds(5));
    }
    // Written at once into the room the discarded paints left, not after the patience.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    const std::string read = terminal.drain();
    EXPECT_TRUE(read.ends_with(kGiveBack)) << read.size() << " bytes read";
    EXPECT_LT(read.size(), painted + kGiveBack.size()) << "no paint was discarded";
}

TEST(TerminalOutput, AGiveBackTheTerminalTakesAtOnceDiscardsNothing) {
    UnreadTerminal terminal;
    ASSERT_GE(terminal.slave, 0);
    TerminalOutput output(terminal.slave);
    output.openNonBlocking();
    output.write("a paint the terminal has not sent yet");
    {
        const auto held = output.hold();
        output.writeAheadOfUnsentHeld("|given back");
    }
    EXPECT_EQ(terminal.drain(), "a paint the terminal has not sent yet|given back");
}

TEST(TerminalOutput, PausingPaintsFreesAPaintThatWaitsForTheTerminal) {
    UnreadTerminal terminal;
    ASSERT_GE(terminal.slave, 0);
    TerminalOutput output(terminal.slave);
    output.openNonBlocking();
    UnreadTerminal::fill(output);
    std::atomic<bool> returned{false};
    std::thread painter([&] {
        output.writePaint(std::string(1 << 16, 'q'));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "the paint did not wait for the terminal";
    output.pausePaints(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(returned) << "the paint still waits after the pause";
    // Let a paint that still waits finish, so that the thread can be joined.
    output.limitWaits(std::chrono::steady_clock::now());
    painter.join();
    // Paused, a paint writes nothing.
    terminal.drain();
    output.writePaint("dropped");
    EXPECT_EQ(terminal.drain(), "");
}

}  // namespace
}  // namespace searchbox::runtime

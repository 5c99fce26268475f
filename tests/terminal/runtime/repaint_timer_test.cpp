// The repaint timer on its own: ticks on the grid from its start, and a paint rendered ahead
// written by the tick only while nothing changed since, into a pipe the test reads.
#include "terminal/runtime/repaint_timer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "searchbox/core/window_size.h"
#include "terminal/runtime/painter.h"
#include "terminal/runtime/terminal_output.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using Clock = std::chrono::steady_clock;

TEST(RepaintTimer, TicksLieOnTheGridFromTheStart) {
    const Clock::time_point start{};
    const auto p = RepaintTimer::kPeriod;
    struct Case {
        Clock::duration t;
        Clock::duration atOrAfter;
        Clock::duration after;
    };
    for (const Case& c : {Case{-p, {}, p}, Case{{}, {}, p}, Case{p / 2, p, p}, Case{p, p, 2 * p},
                          Case{p + Clock::duration(1), 2 * p, 2 * p}}) {
        EXPECT_EQ(RepaintTimer::tickAtOrAfter(start, start + c.t), start + c.atOrAfter);
        EXPECT_EQ(RepaintTimer::nextTick(start, start + c.t), start + c.after);
    }
}

// What a pipe holds now.
std::string drainPipe(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

// The tick writes what was rendered ahead only while nothing changed since: a store, a resize
// or the frame already on the screen each count, and the bytes are always those the tick would
// have rendered itself.
TEST(RepaintTimer, APaintRenderedAheadIsTheOneTheTickWouldMake) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    {
        TerminalOutput output(fds[1]);
        output.openNonBlocking();
        RepaintTimer timer(output);
        ASSERT_FALSE(timer.start());
        const auto tick = [&timer](int n) { return timer.gridStart() + n * RepaintTimer::kPeriod; };

        timer.resize(WindowSizeMsg{20, 5});
        timer.store("one\ntwo", tick(0));
        timer.prepareDue();
        timer.paintDue(tick(1));
        const Paint first = paintFrame({}, "one\ntwo", {20, 5}, true);
        EXPECT_EQ(drainPipe(fds[0]), first.bytes);

        timer.store("one\nthree", tick(1));
        timer.prepareDue();
        timer.store("one\nfour", tick(1));
        timer.paintDue(tick(2));
        const Paint second = paintFrame(first.rows, "one\nfour", {20, 5}, false);
        EXPECT_EQ(drainPipe(fds[0]), second.bytes);

        timer.store("five", tick(2));
        timer.prepareDue();
        timer.resize(WindowSizeMsg{30, 6});
        timer.paintDue(tick(3));
        const Paint third = paintFrame(second.rows, "five", {30, 6}, true);
        EXPECT_EQ(drainPipe(fds[0]), third.bytes);

        // Rendered ahead twice over, with nothing new between: one paint, against the rows the
        // last paint left.
        timer.store("six", tick(3));
        timer.prepareDue();
        timer.prepareDue();
        timer.paintDue(tick(4));
        EXPECT_EQ(drainPipe(fds[0]), paintFrame(third.rows, "six", {30, 6}, false).bytes);
        timer.paintDue(tick(5));
        EXPECT_EQ(drainPipe(fds[0]), "");
        timer.stop(false);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace searchbox::runtime

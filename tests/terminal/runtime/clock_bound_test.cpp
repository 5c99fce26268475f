// The coarse clock's bound against the steady clock: not before a reading taken ahead of it (but
// for a stall of the coarse clock itself, which a loaded virtual machine may show), and never more
// than its slack after a reading taken behind it.
#include "terminal/runtime/clock_bound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace searchbox::runtime {
namespace {

using Clock = ClockBound::Clock;

// How long the coarse clock may stand still: a virtual machine whose host holds up the processor
// that keeps the time may leave it several of its steps behind. A wrong origin or unit is off by
// far more.
constexpr auto kStall = std::chrono::milliseconds(100);

TEST(ClockBound, NotBeforeTheClockAndAtMostItsSlackAfterIt) {
    const ClockBound bound;
    if (bound.latest() == Clock::time_point::max())
        GTEST_SKIP() << "no coarse clock fine enough here: every bound is the latest time";
    for (int i = 0; i < 200000; ++i) {
        // Read between two readings of the clock, so that a thread put aside between them
        // cannot make a right bound look wrong.
        const Clock::time_point before = Clock::now();
        const Clock::time_point latest = bound.latest();
        const Clock::time_point after = Clock::now();
        ASSERT_GE(latest, before - kStall) << "at reading " << i;
        ASSERT_LE(latest, after + 2 * ClockBound::kCoarsest) << "at reading " << i;
        // Now and then across a sleep, so that the readings span many of the coarse clock's
        // steps.
        if (i % 20000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

}  // namespace
}  // namespace searchbox::runtime

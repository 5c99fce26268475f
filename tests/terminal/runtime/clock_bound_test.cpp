// The coarse clock's bound against the steady clock: not before a reading taken ahead of it (by
// more than one late interrupt's worth, which a loaded machine may show), and never so far after
// it that a flood would read the clock on most of its turns. A wrong origin or unit is far off.
#include "terminal/runtime/clock_bound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace searchbox::runtime {
namespace {

using Clock = ClockBound::Clock;

TEST(ClockBound, NeverBeforeTheClockAndAtMostAFewStepsAfterIt) {
    const ClockBound bound;
    if (bound.latest() == Clock::time_point::max())
        GTEST_SKIP() << "no coarse clock fine enough here: every bound is the latest time";
    for (int i = 0; i < 200000; ++i) {
        const Clock::time_point before = Clock::now();
        const Clock::time_point latest = bound.latest();
        ASSERT_GE(latest, before - ClockBound::kCoarsest) << "at reading " << i;
        ASSERT_LE(latest - before, 3 * ClockBound::kCoarsest) << "at reading " << i;
        // Now and then across a sleep, so that the readings span many of the coarse clock's
        // steps.
        if (i % 20000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

}  // namespace
}  // namespace searchbox::runtime

#include "terminal/runtime/clock_bound.h"

#include <time.h>

namespace searchbox::runtime {
namespace {

// The coarse clock's time; false when it cannot be read.
bool readCoarse(ClockBound::Clock::time_point& time) {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return false;
    const auto since = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    time = ClockBound::Clock::time_point(
        std::chrono::duration_cast<ClockBound::Clock::duration>(since));
    return true;
}

}  // namespace

ClockBound::ClockBound() {
    timespec resolution{};
    if (::clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0) return;
    const auto step = std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(resolution.tv_sec) + std::chrono::nanoseconds(resolution.tv_nsec));
    if (step <= Clock::duration::zero() || step > kCoarsest) return;
    // The coarse clock lags the time by less than one step when the interrupts come on time;
    // twice that leaves room for one that comes late. A steady clock with another origin (a
    // library that reads a raw clock) would fail this check at once.
    const Clock::duration slack = 2 * step;
    Clock::time_point before;
    Clock::time_point after;
    if (!readCoarse(before)) return;
    const Clock::time_point now = Clock::now();
    if (!readCoarse(after) || before > now + slack || now > after + slack) return;
    slack_ = slack;
    usable_ = true;
}

ClockBound::Clock::time_point ClockBound::latest() const {
    Clock::time_point coarse;
    if (!usable_ || !readCoarse(coarse)) return Clock::time_point::max();
    return coarse + slack_;
}

}  // namespace searchbox::runtime

// The figures of the measuring program: a value or why there is none, the statistics taken over
// runs, and the clock every measure reads. Pure functions; owns nothing.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "terminal/runtime/repaint_schedule.h"

namespace searchbox::measure {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double msBetween(Clock::time_point from, Clock::time_point to);

// The program paints on a grid of this period: a frame stored waits for the next tick.
inline constexpr double kPeriodMs =
    std::chrono::duration<double, std::milli>(runtime::RepaintSchedule::kPeriod).count();

// A value, or why there is none.
struct Figure {
    std::optional<double> value;
    std::string note;  // "timeout > 30 s", "n/a", ...
};

double median(std::vector<double> v);
// Nearest-rank percentile.
double percentile(std::vector<double> v, double p);
// The median of the runs that gave a value; the first failure's note when none did.
Figure medianOf(const std::vector<Figure>& runs);
Figure timeoutNote(milliseconds limit);
Figure kibToMib(const Figure& f);

}  // namespace searchbox::measure

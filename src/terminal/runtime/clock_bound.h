// A bound on the steady clock that costs a fraction of reading it: the coarse clock, which the
// system keeps at the time of its last timer interrupt, plus twice that clock's resolution. It is
// for the loop's turns in a flood, to see that no deadline can have come yet; wherever the time
// itself matters the steady clock is still read. Gives no bound from a clock too coarse or not
// the steady clock's. Should the coarse clock stand still longer (a virtual machine's host holding
// up the processor that keeps the time), a deadline is seen that much late, in floods only.
#pragma once

#include <chrono>

namespace searchbox::runtime {

class ClockBound {
  public:
    using Clock = std::chrono::steady_clock;
    // A coarse clock coarser than this serves nothing beside a 60 Hz grid: no bound is given.
    static constexpr Clock::duration kCoarsest = std::chrono::milliseconds(5);

    // Asks the coarse clock's resolution once, and checks that it reads the steady clock's time.
    ClockBound();

    // A time no earlier than now: the latest time there is when the coarse clock is missing, too
    // coarse or not the steady clock's, so that no deadline is ever before it.
    Clock::time_point latest() const;

  private:
    bool usable_ = false;
    Clock::duration slack_{};
};

}  // namespace searchbox::runtime

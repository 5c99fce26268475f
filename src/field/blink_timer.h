// A cancellable one-shot timer for the cursor's blink. Shared between the field, which may
// cancel it from the loop, and the blink timer command, which waits for it on another thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sb::field {

class BlinkTimer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit BlinkTimer(Clock::time_point deadline) : deadline_(deadline) {}
    BlinkTimer(const BlinkTimer&) = delete;
    BlinkTimer& operator=(const BlinkTimer&) = delete;

    // Blocks until the deadline or a cancellation: true when the timer ran out, false when it
    // was cancelled first. Returns at once once either has happened.
    bool wait();

    // Safe from any thread while another waits. A timer whose waiter has already seen it run
    // out stays run out; its tick then carries an old blink tag and is ignored as stale.
    void cancel();

    // Lets the timer run out now, as if its deadline had come (tests skip the wait with it).
    void runOut();

    // Neither seen to run out nor cancelled yet.
    bool waiting() const;

  private:
    enum class State { Waiting, RanOut, Cancelled };

    void finish(State state);

    const Clock::time_point deadline_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Waiting;
};

}  // namespace sb::field

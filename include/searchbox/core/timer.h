// Cancellable one-shot timers and the delayed command that waits for one. The command is an
// ordinary Cmd: called directly it blocks until its timer runs out or is cancelled. The runner
// recognises it and keeps its deadline on the loop's own clock instead of parking a thread on it.
// Owns no thread and no file descriptor.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "searchbox/core/command.h"
#include "searchbox/core/message.h"

namespace searchbox::core {

class Timer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Timer(Clock::time_point deadline);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    Clock::time_point deadline() const { return deadline_; }

    // Blocks until the deadline or a cancellation: true when the timer ran out, false when it
    // was cancelled first. Returns at once once either has happened.
    bool wait();

    // Safe from any thread while another waits. A timer already run out stays run out.
    void cancel();

    // Neither run out nor cancelled yet.
    bool waiting() const;
    // Run out (rather than cancelled or still waiting).
    bool ranOut() const;

  private:
    // The runner's scheduling of a timer on its own clock, private to the parts.
    friend class TimerControl;
    struct State;

    const Clock::time_point deadline_;
    const std::unique_ptr<State> state_;
};

// The command that waits for a timer and then yields what `yield` makes of the outcome (true
// when the timer ran out, false when it was cancelled). A runner may call `yield` on its loop,
// so it must only make a message, never wait.
struct DelayedCommand {
    std::shared_ptr<Timer> timer;
    std::function<Msg(bool ranOut)> yield;

    Msg operator()() const { return yield(timer->wait()); }
};

// A Cmd holding a DelayedCommand, so that a runner can find it with target<DelayedCommand>().
Cmd afterDelay(std::shared_ptr<Timer> timer, std::function<Msg(bool ranOut)> yield);

}  // namespace searchbox::core

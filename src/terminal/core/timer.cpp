/*
 * A timer that leaves Waiting once, whether by cancel(), runOut() or a wait() that reaches the
 * deadline. All three go through finish(), which changes the state under the mutex, then wakes the
 * waiters and runs the registered calls; later attempts do nothing.
 */
#include "searchbox/core/timer.h"

#include <utility>

namespace searchbox::terminal {

bool Timer::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline_, [this] { return state_ != State::Waiting; });
    if (state_ != State::Waiting) return state_ == State::RanOut;
    // finish() locks the same mutex, so holding it here would deadlock.
    lock.unlock();
    // The deadline has come for this waiter: the timer runs out for everyone.
    finish(State::RanOut);
    // Read again, since cancel() may have got in between the unlock and finish().
    return ranOut();
}

void Timer::cancel() {
    finish(State::Cancelled);
}

void Timer::runOut() {
    finish(State::RanOut);
}

bool Timer::waiting() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Waiting;
}

bool Timer::ranOut() const {
    std::lock_guard lock(mutex_);
    return state_ == State::RanOut;
}

void Timer::onFinished(std::function<void()> finished) {
    if (!finished) return;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Waiting) {
            finished_.push_back(std::move(finished));
            return;
        }
    }
    finished();
}

void Timer::finish(State state) {
    std::vector<std::function<void()>> finished;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Waiting) return;
        state_ = state;
        // Taken out under the lock and called after it, so a call may use this timer itself.
        finished.swap(finished_);
    }
    changed_.notify_all();
    for (const auto& call : finished) call();
}

Cmd afterDelay(std::shared_ptr<Timer> timer, std::function<Msg(bool ranOut)> yield) {
    return DelayedCommand{std::move(timer), std::move(yield)};
}

}  // namespace searchbox::terminal

/*
 * The state leaves Waiting only once, at the deadline in wait() or through finish(), and whichever
 * comes first decides what wait() returns.
 */
#include "field/blink_timer.h"

namespace sb::field {

bool BlinkTimer::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline_, [this] { return state_ != State::Waiting; });
    // Still Waiting here means the deadline passed; storing RanOut turns a later cancel() into a
    // no-op.
    if (state_ == State::Waiting) state_ = State::RanOut;
    return state_ == State::RanOut;
}

void BlinkTimer::cancel() {
    finish(State::Cancelled);
}

void BlinkTimer::runOut() {
    finish(State::RanOut);
}

bool BlinkTimer::waiting() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Waiting;
}

void BlinkTimer::finish(State state) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Waiting) return;
        state_ = state;
    }
    changed_.notify_all();
}

}  // namespace sb::field

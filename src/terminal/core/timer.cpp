#include "searchbox/core/timer.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "terminal/core/timer_control.h"

namespace searchbox::core {

struct Timer::State {
    enum class Phase { Waiting, RanOut, Cancelled };

    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Waiting;
    std::vector<std::function<void()>> finished;

    void finish(Phase to) {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex);
            if (phase != Phase::Waiting) return;
            phase = to;
            calls.swap(finished);
        }
        changed.notify_all();
        for (const auto& call : calls) call();
    }

    bool is(Phase wanted) {
        std::lock_guard lock(mutex);
        return phase == wanted;
    }
};

Timer::Timer(Clock::time_point deadline) : deadline_(deadline), state_(std::make_unique<State>()) {}

Timer::~Timer() = default;

bool Timer::wait() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_until(lock, deadline_,
                               [this] { return state_->phase != State::Phase::Waiting; });
    if (state_->phase != State::Phase::Waiting) return state_->phase == State::Phase::RanOut;
    lock.unlock();
    // The deadline has come for this waiter: the timer runs out for everyone.
    state_->finish(State::Phase::RanOut);
    return ranOut();
}

void Timer::cancel() {
    state_->finish(State::Phase::Cancelled);
}

bool Timer::waiting() const {
    return state_->is(State::Phase::Waiting);
}

bool Timer::ranOut() const {
    return state_->is(State::Phase::RanOut);
}

void TimerControl::runOut(Timer& timer) {
    timer.state_->finish(Timer::State::Phase::RanOut);
}

void TimerControl::onFinished(Timer& timer, std::function<void()> finished) {
    if (!finished) return;
    Timer::State& state = *timer.state_;
    {
        std::lock_guard lock(state.mutex);
        if (state.phase == Timer::State::Phase::Waiting) {
            state.finished.push_back(std::move(finished));
            return;
        }
    }
    finished();
}

Cmd afterDelay(std::shared_ptr<Timer> timer, std::function<Msg(bool ranOut)> yield) {
    return DelayedCommand{std::move(timer), std::move(yield)};
}

}  // namespace searchbox::core

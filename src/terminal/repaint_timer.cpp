#include "terminal/repaint_timer.h"

#include "terminal/painter.h"
#include "terminal/terminal_output.h"

namespace sb::terminal {

RepaintTimer::~RepaintTimer() {
    stop(false);
}

RepaintTimer::Clock::time_point RepaintTimer::nextTick(Clock::time_point start,
                                                       Clock::time_point now) {
    if (now < start) return start + kPeriod;
    const auto ticks = (now - start) / kPeriod + 1;
    return start + ticks * kPeriod;
}

void RepaintTimer::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return;
    start_ = Clock::now();
    fullDue_ = true;
    running_ = true;
    thread_ = std::thread([this] { tick(); });
}

void RepaintTimer::store(std::string frame) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (painted_ && !fullDue_ && frame == lastFrame_) {
            // Already on the screen: nothing to wait for.
            stored_.reset();
        } else {
            wake = !stored_;
            stored_ = std::move(frame);
        }
    }
    if (wake) changed_.notify_one();
}

void RepaintTimer::resize(WindowSizeMsg size) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_ = size;
    fullDue_ = true;
}

void RepaintTimer::tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // No frame waiting: sleep without a time-out until one is stored.
        changed_.wait(lock, [this] { return stopping_ || stored_.has_value(); });
        if (stopping_) return;
        const Clock::time_point due = nextTick(start_, Clock::now());
        if (changed_.wait_until(lock, due, [this] { return stopping_; })) return;
        lock.unlock();
        paintStored();
        lock.lock();
    }
}

void RepaintTimer::paintStored() {
    std::string frame;
    WindowSizeMsg size;
    bool full;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stored_) return;
        frame = std::move(*stored_);
        stored_.reset();
        if (painted_ && !fullDue_ && frame == lastFrame_) return;
        size = size_;
        full = fullDue_;
        fullDue_ = false;  // a resize from now on asks for another full paint
        lastFrame_ = frame;
        painted_ = true;
    }
    Paint paint = paintFrame(lastRows_, frame, size, full);
    output_.writePaint(paint.bytes);
    lastRows_ = std::move(paint.rows);
}

void RepaintTimer::stop(bool paintLast) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        running_ = false;
        stopping_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (paintLast) paintStored();
    output_.write("\x1b[2K\r");
}

}  // namespace sb::terminal

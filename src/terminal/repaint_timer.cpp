#include "terminal/repaint_timer.h"

#include <string>
#include <system_error>
#include <utility>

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

RepaintTimer::Clock::time_point RepaintTimer::tickAtOrAfter(Clock::time_point start,
                                                            Clock::time_point t) {
    if (t <= start) return start;
    const auto ticks = (t - start + kPeriod - Clock::duration(1)) / kPeriod;
    return start + ticks * kPeriod;
}

Status RepaintTimer::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return std::nullopt;
    start_ = Clock::now();
    lastTick_ = start_;  // the first tick is one period after the start
    if (stored_) due_ = start_ + kPeriod;
    fullDue_ = true;
    stopping_ = false;
    try {
        thread_ = std::thread([this] { writer(); });
    } catch (const std::system_error& e) {
        return wrapError("error starting the repaint timer", systemError(e.code().value()));
    }
    running_ = true;
    return std::nullopt;
}

void RepaintTimer::store(std::string frame, Clock::time_point at) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (painted_ && !fullDue_ && frame == lastFrame_) {
        // Already on the screen: nothing to wait for.
        stored_.reset();
        return;
    }
    // A frame already waiting keeps its tick; at most one paint falls on each tick.
    if (!stored_) {
        due_ = tickAtOrAfter(start_, at);
        if (due_ <= lastTick_) due_ = lastTick_ + kPeriod;
    }
    stored_ = std::move(frame);
}

void RepaintTimer::resize(WindowSizeMsg size) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_ = size;
    fullDue_ = true;
}

std::optional<RepaintTimer::Clock::time_point> RepaintTimer::due() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || writing_ || !stored_) return std::nullopt;
    return due_;
}

std::optional<RepaintTimer::Taken> RepaintTimer::take(Clock::time_point now) {
    if (!stored_) return std::nullopt;
    Taken taken{std::move(*stored_), size_, fullDue_};
    stored_.reset();
    if (painted_ && !fullDue_ && taken.frame == lastFrame_) return std::nullopt;
    fullDue_ = false;  // a resize from now on asks for another full paint
    lastFrame_ = taken.frame;
    painted_ = true;
    // The tick this paint stands for: a late paint uses up the tick it is late for.
    lastTick_ = now < start_ ? start_ : nextTick(start_, now) - kPeriod;
    return taken;
}

std::string RepaintTimer::render(const Taken& taken) {
    Paint paint = paintFrame(lastRows_, taken.frame, taken.size, taken.full);
    lastRows_ = std::move(paint.rows);
    return std::move(paint.bytes);
}

void RepaintTimer::paintDue(Clock::time_point now) {
    std::optional<Taken> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_ || writing_ || !stored_ || now < due_) return;
        taken = take(now);
    }
    if (taken) writeQuick(render(*taken));
}

void RepaintTimer::writeQuick(std::string bytes) {
    const auto held = output_.hold();
    if (halted_) return;
    const std::optional<std::size_t> written = output_.writeAvailableHeld(bytes);
    if (!written || *written == bytes.size()) return;  // a failed write is ignored
    // Handed over before the output is let go, so the end of the run, which stops the writer
    // before it writes its own sequences, finds the rest of the paint in line.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        leftOver_ = bytes.substr(*written);
        writing_ = true;
    }
    wake_.notify_one();
}

void RepaintTimer::writer() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || writing_; });
        while (writing_) {
            if (!leftOver_.empty()) {
                const std::string bytes = std::move(leftOver_);
                leftOver_.clear();
                lock.unlock();
                // Blocks for as long as the terminal takes; the loop goes on meanwhile.
                output_.writePaint(bytes);
                lock.lock();
                continue;
            }
            // The stop paints the last frame itself.
            if (stopping_ || !stored_ || halted_) {
                writing_ = false;
                break;
            }
            const Clock::time_point now = Clock::now();
            if (now < due_) {
                wake_.wait_until(lock, due_);
                continue;
            }
            std::optional<Taken> taken = take(now);
            if (!taken) continue;
            lock.unlock();
            const std::string bytes = render(*taken);
            if (!halted_) output_.writePaint(bytes);
            lock.lock();
        }
        if (stopping_) return;
    }
}

void RepaintTimer::stop(bool paintLast) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        running_ = false;
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (paintLast) {
        std::optional<Taken> taken;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taken = take(Clock::now());
        }
        if (taken && !halted_) output_.writePaint(render(*taken));
    }
    output_.write("\x1b[2K\r");
}

}  // namespace sb::terminal

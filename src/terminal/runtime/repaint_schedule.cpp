#include "terminal/runtime/repaint_schedule.h"

#include <utility>

namespace searchbox::runtime {

using namespace searchbox::core;

RepaintSchedule::Clock::time_point RepaintSchedule::nextTick(Clock::time_point start,
                                                             Clock::time_point now) {
    if (now < start) return start + kPeriod;
    const auto ticks = (now - start) / kPeriod + 1;
    return start + ticks * kPeriod;
}

RepaintSchedule::Clock::time_point RepaintSchedule::tickAtOrAfter(Clock::time_point start,
                                                                  Clock::time_point t) {
    if (t <= start) return start;
    const auto ticks = (t - start + kPeriod - Clock::duration(1)) / kPeriod;
    return start + ticks * kPeriod;
}

void RepaintSchedule::start(Clock::time_point start) {
    start_ = start;
    lastTick_ = start_;  // the first tick is one period after the start
    if (stored_) due_ = start_ + kPeriod;
    fullDue_ = true;
}

bool RepaintSchedule::onScreen(const std::string& frame) const {
    return painted_ && !fullDue_ && frame == lastFrame_;
}

std::string RepaintSchedule::store(std::string frame, Clock::time_point at) {
    // A frame already waiting keeps its tick; at most one paint falls on each tick. Whether the
    // frame is the one on the screen is asked only when it matters (its tick, a wait, a peek):
    // of a flood of frames, most are replaced before anyone looks. One whose tick has gone by
    // is looked at now, so that a frame on the screen never hands its old tick on.
    std::string replaced;
    if (stored_) {
        const bool keepsTick = at < due_ || !onScreen(*stored_);
        replaced = std::move(*stored_);
        if (!keepsTick) stored_.reset();
    }
    if (!stored_) {
        due_ = tickAtOrAfter(start_, at);
        if (due_ <= lastTick_) due_ = lastTick_ + kPeriod;
    }
    stored_ = std::move(frame);
    return replaced;
}

bool RepaintSchedule::replaceWaiting(std::string& frame, Clock::time_point latest) {
    // A frame waiting for a later tick keeps it, whatever it is: store would not look at it.
    if (!stored_ || latest >= due_) return false;
    std::swap(*stored_, frame);
    return true;
}

void RepaintSchedule::dropIfOnScreen() {
    if (stored_ && onScreen(*stored_)) stored_.reset();
}

void RepaintSchedule::resize(WindowSizeMsg size) {
    // A frame that changed nothing before the resize is no paint after it either.
    dropIfOnScreen();
    size_ = size;
    fullDue_ = true;
}

void RepaintSchedule::repaintInFull(Clock::time_point at) {
    dropIfOnScreen();
    fullDue_ = true;
    if (!stored_ && painted_) (void)store(lastFrame_, at);
}

bool RepaintSchedule::hasStored() const {
    return stored_ && !onScreen(*stored_);
}

std::optional<RepaintSchedule::Clock::time_point> RepaintSchedule::due() const {
    if (!hasStored()) return std::nullopt;
    return due_;
}

std::optional<RepaintSchedule::Paint> RepaintSchedule::takeDue(Clock::time_point now) {
    if (!stored_ || now < due_) return std::nullopt;
    return take(now);
}

std::optional<RepaintSchedule::Paint> RepaintSchedule::peek() const {
    if (!stored_ || onScreen(*stored_)) return std::nullopt;
    return Paint{*stored_, size_, fullDue_};
}

std::optional<RepaintSchedule::Paint> RepaintSchedule::take(Clock::time_point now) {
    if (!stored_) return std::nullopt;
    Paint paint{std::move(*stored_), size_, fullDue_};
    stored_.reset();
    if (onScreen(paint.frame)) return std::nullopt;
    fullDue_ = false;  // a resize from now on asks for another full paint
    lastFrame_ = paint.frame;
    painted_ = true;
    // The tick this paint stands for: a late paint uses up the tick it is late for.
    lastTick_ = now < start_ ? start_ : nextTick(start_, now) - kPeriod;
    return paint;
}

}  // namespace searchbox::runtime

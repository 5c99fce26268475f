#include "terminal/runtime/repaint_timer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "terminal/runtime/painter.h"
#include "terminal/runtime/terminal_output.h"

namespace searchbox::runtime {

using namespace searchbox::core;

RepaintTimer::~RepaintTimer() {
    stop(false);
}

void RepaintTimer::noteWaitHeld() {
    noPaintBefore_.store(schedule_.noPaintBefore().time_since_epoch().count(),
                         std::memory_order_relaxed);
}

Status RepaintTimer::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return std::nullopt;
    schedule_.start(Clock::now());
    noteWaitHeld();
    stopping_ = false;
    Result<Thread> thread = Thread::start([this] { writer(); });
    if (!thread.ok()) return wrapError("error starting the repaint timer", thread.error());
    thread_ = std::move(thread.value());
    running_ = true;
    return std::nullopt;
}

RepaintTimer::Clock::time_point RepaintTimer::gridStart() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return schedule_.gridStart();
}

std::string RepaintTimer::store(std::string frame, Clock::time_point at) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string replaced = schedule_.store(std::move(frame), at);
    noteWaitHeld();
    ++version_;
    return replaced;
}

bool RepaintTimer::replaceWaiting(std::string& frame, Clock::time_point latest) {
    // The turns of a flood take no lock. With the writer idle only the loop touches the
    // schedule, and this is the loop: the writer looks at it again only once the loop has set
    // writing_, and it cleared writing_ after its last look.
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (writing_.load(std::memory_order_acquire)) lock.lock();
    if (!schedule_.replaceWaiting(frame, latest)) return false;
    // The tick waited for is the same: the loop's view of it stays as it is.
    ++version_;
    return true;
}

void RepaintTimer::resize(WindowSizeMsg size) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.resize(size);
    noteWaitHeld();
    ++version_;
}

std::optional<RepaintTimer::Clock::time_point> RepaintTimer::due() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || writing_) return std::nullopt;
    return schedule_.due();
}

std::string RepaintTimer::drawInline(InlineArea area) {
    std::lock_guard<std::mutex> lock(areaMutex_);
    area_ = area;
    inline_ = true;
    return area_->place(1).prefix;
}

std::string RepaintTimer::leaveInline(bool keepFrame) const {
    std::lock_guard<std::mutex> lock(areaMutex_);
    if (!area_) return {};
    if (keepFrame) return InlineArea::leaveFrame(lastFrameRows_);
    return std::string(InlineArea::kClearRows);
}

std::string RepaintTimer::restartInline(std::int64_t firstRow) {
    std::lock_guard<std::mutex> lock(areaMutex_);
    if (!area_) return {};
    area_->restart(firstRow);
    return area_->place(1).prefix;
}

std::string RepaintTimer::render(const RepaintSchedule::Paint& paint) {
    if (!inline_) {
        Paint painted = paintFrame(lastRows_, paint.frame, paint.size, paint.full);
        lastRows_ = std::move(painted.rows);
        return std::move(painted.bytes);
    }
    // The signal watcher places the area anew after a continue, while paints are paused.
    std::lock_guard<std::mutex> lock(areaMutex_);
    if (!area_) return {};  // an inline run has its area from its start on
    if (paint.size.height > 0 && paint.size.height != areaHeight_) {
        areaHeight_ = paint.size.height;
        area_->resize(areaHeight_);
    }
    const auto frameRows =
        static_cast<std::int64_t>(std::count(paint.frame.begin(), paint.frame.end(), '\n')) + 1;
    InlineArea::Placement placement = area_->place(frameRows);
    const WindowSizeMsg held{paint.size.width, placement.rows};
    Paint painted = paintFrame(lastRows_, paint.frame, held, paint.full || placement.moved,
                               placement.originRow);
    lastRows_ = std::move(painted.rows);
    lastFrameRows_ = std::min(frameRows, placement.rows);
    return placement.prefix + painted.bytes;
}

void RepaintTimer::paintDue(Clock::time_point now) {
    // Most turns of a flood come between two ticks: nothing to take, so no lock to take.
    if (now.time_since_epoch().count() < noPaintBefore_.load(std::memory_order_relaxed)) return;
    std::optional<RepaintSchedule::Paint> paint;
    std::optional<Prepared> prepared;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_ || writing_) return;
        paint = schedule_.takeDue(now);
        noteWaitHeld();
        if (!paint) return;
        if (prepared_ && prepared_->version == version_) prepared = std::move(prepared_);
        prepared_.reset();
        ++version_;
    }
    if (!prepared) {
        writeQuick(render(*paint));
        return;
    }
    lastRows_ = std::move(prepared->rows);
    writeQuick(prepared->bytes);
}

void RepaintTimer::prepareDue() {
    std::optional<RepaintSchedule::Paint> paint;
    std::uint64_t version = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // While the writer paints, the rows on the screen are its own. An inline paint may move
        // its rows as it is rendered, so it is rendered only when it is written.
        if (inline_ || !running_ || writing_ || (prepared_ && prepared_->version == version_))
            return;
        paint = schedule_.peek();
        version = version_;
    }
    if (!paint) return;
    // The rows on the screen change only with a paint, which the loop itself makes while the
    // writer is idle, so they stand still until this is used or dropped.
    Paint painted = paintFrame(lastRows_, paint->frame, paint->size, paint->full);
    prepared_ = Prepared{version, std::move(painted.bytes), std::move(painted.rows)};
}

void RepaintTimer::writeQuick(std::string_view bytes) {
    const auto held = output_.hold();
    if (halted_ || output_.paintsPaused()) return;
    const std::optional<std::size_t> written = output_.writeAvailableHeld(bytes);
    if (!written || *written == bytes.size()) return;  // a failed write is ignored
    // Handed over before the output is let go, so the end of the run, which stops the writer
    // before it writes its own sequences, finds the rest of the paint in line.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        leftOver_ = std::string(bytes.substr(*written));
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
            if (stopping_ || !schedule_.hasStored() || halted_) {
                writing_ = false;
                break;
            }
            const Clock::time_point now = Clock::now();
            if (const auto due = schedule_.due(); due && now < *due) {
                wake_.wait_until(lock, *due);
                continue;
            }
            std::optional<RepaintSchedule::Paint> paint = schedule_.takeDue(now);
            noteWaitHeld();
            if (!paint) continue;
            ++version_;
            lock.unlock();
            const std::string bytes = render(*paint);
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
        std::optional<RepaintSchedule::Paint> paint;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            paint = schedule_.take(Clock::now());
            noteWaitHeld();
            ++version_;
        }
        if (paint && !halted_) output_.writePaint(render(*paint));
    }
}

void RepaintTimer::repaintInFull(Clock::time_point at) {
    std::lock_guard<std::mutex> lock(mutex_);
    schedule_.repaintInFull(at);
    noteWaitHeld();
    ++version_;
}

}  // namespace searchbox::runtime

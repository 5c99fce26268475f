#include "terminal/repaint_timer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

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

Status RepaintTimer::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return std::nullopt;
    // steady_clock counts CLOCK_MONOTONIC time, so its time points arm the timerfd directly.
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timerFd_ < 0) return wrapError("error starting the repaint timer", systemError(errno));
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        const int errnum = errno;
        ::close(timerFd_);
        timerFd_ = -1;
        return wrapError("error starting the repaint timer", systemError(errnum));
    }
    start_ = Clock::now();
    fullDue_ = true;
    try {
        thread_ = std::thread([this] { tick(); });
    } catch (const std::system_error& e) {
        ::close(timerFd_);
        ::close(stopFd_);
        timerFd_ = stopFd_ = -1;
        return wrapError("error starting the repaint timer", systemError(e.code().value()));
    }
    running_ = true;
    if (stored_) arm();
    return std::nullopt;
}

void RepaintTimer::arm() {
    if (armed_ || timerFd_ < 0) return;
    const auto due = nextTick(start_, Clock::now()).time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(due);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(seconds.count());
    spec.it_value.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(due - seconds).count());
    if (::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0) armed_ = true;
}

void RepaintTimer::store(std::string frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (painted_ && !fullDue_ && frame == lastFrame_) {
        // Already on the screen: nothing to wait for.
        stored_.reset();
        return;
    }
    stored_ = std::move(frame);
    if (running_) arm();
}

void RepaintTimer::resize(WindowSizeMsg size) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_ = size;
    fullDue_ = true;
}

void RepaintTimer::tick() {
    for (;;) {
        pollfd fds[2] = {{timerFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        std::uint64_t expirations = 0;
        if (::read(timerFd_, &expirations, sizeof expirations) < 0) continue;
        paintStored();
    }
}

void RepaintTimer::paintStored() {
    std::string frame;
    WindowSizeMsg size;
    bool full;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;  // a frame stored from now on arms the next tick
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
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(timerFd_);
    ::close(stopFd_);
    timerFd_ = stopFd_ = -1;
    if (paintLast) paintStored();
    output_.write("\x1b[2K\r");
}

}  // namespace sb::terminal

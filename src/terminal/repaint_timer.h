// The repaint timer: keeps the latest stored frame and paints it at the next tick of a 60 Hz
// grid laid from the timer's start, so of several frames stored between two ticks only the last
// is painted. Storing a frame arms a timerfd for the next tick, so the painting thread wakes once
// per paint and never while nothing waits to be painted: an idle screen costs no wake-ups.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "terminal/error.h"
#include "terminal/window_size.h"

namespace sb::terminal {

class TerminalOutput;

class RepaintTimer {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kPeriod =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));

    explicit RepaintTimer(TerminalOutput& output) : output_(output) {}
    ~RepaintTimer();
    RepaintTimer(const RepaintTimer&) = delete;
    RepaintTimer& operator=(const RepaintTimer&) = delete;

    // Lays the grid from now; the first paint rewrites every row. "error starting the repaint
    // timer: <reason>" when the system refuses the timer or the thread.
    Status start();
    // Replaces a stored frame not yet painted.
    void store(std::string frame);
    // The window size for painting; the next paint rewrites every row.
    void resize(WindowSizeMsg size);
    // Ends the timer thread. With paintLast, the stored frame is painted once more if it differs
    // from the last one painted.
    void stop(bool paintLast);

    // The next tick strictly after `now` on the grid from `start`.
    static Clock::time_point nextTick(Clock::time_point start, Clock::time_point now);

  private:
    void tick();
    // Paints the stored frame if there is one worth painting; called without mutex_ held.
    void paintStored();
    // Sets the timerfd to go off at the next tick; called with mutex_ held.
    void arm();

    TerminalOutput& output_;
    std::mutex mutex_;
    int timerFd_ = -1;
    int stopFd_ = -1;
    bool armed_ = false;
    Clock::time_point start_{};
    std::optional<std::string> stored_;  // stored and not yet painted
    std::string lastFrame_;              // the frame painted last
    bool painted_ = false;               // lastFrame_ holds a paint
    bool fullDue_ = true;
    WindowSizeMsg size_{};
    bool running_ = false;
    std::vector<std::string> lastRows_;  // only the painting side touches these
    std::thread thread_;
};

}  // namespace sb::terminal

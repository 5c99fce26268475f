// The repaint timer: keeps the latest stored frame and paints it at the next tick of a 60 Hz
// grid laid from the timer's start, so of several frames stored between two ticks only the last
// is painted. The loop makes the paints itself when their tick has come, so the wake-up that
// brings a message (or a delayed command's deadline) also carries the paint it leads to, and an
// idle screen costs no wake-ups. The loop writes only what the terminal takes at once; whatever a
// slow terminal does not take is finished by a writer thread, which
// keeps painting the frames that come due until it has caught up: the loop never blocks on the
// terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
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
    // timer: <reason>" when the system refuses the writer thread.
    Status start();
    Clock::time_point gridStart() const { return start_; }

    // Replaces a stored frame not yet painted. The frame counts as stored at `at` and is painted
    // at the first tick at or after it: a timer that ran out on a tick has its message handled as
    // of that tick, so the frame it leads to is painted on that tick, on the same wake-up.
    void store(std::string frame, Clock::time_point at);
    void store(std::string frame) { store(std::move(frame), Clock::now()); }
    // The window size for painting; the next paint rewrites every row.
    void resize(WindowSizeMsg size);

    // The tick at which the loop has a paint to make, if any (none while the writer paints).
    std::optional<Clock::time_point> due() const;
    // On the loop: paints the stored frame if its tick has come.
    void paintDue(Clock::time_point now);

    // No paint is written from now on: a fault report stands on the screen. Called with the
    // output held, so it never lands between a paint's check and its write.
    void haltPaints() { halted_ = true; }

    // Ends the writer thread once it has finished a write under way. With paintLast, the stored
    // frame is painted once more if it differs from the last one painted.
    void stop(bool paintLast);

    // The next tick strictly after `now` on the grid from `start`.
    static Clock::time_point nextTick(Clock::time_point start, Clock::time_point now);
    // The first tick at or after `t`.
    static Clock::time_point tickAtOrAfter(Clock::time_point start, Clock::time_point t);

  private:
    struct Taken {
        std::string frame;
        WindowSizeMsg size;
        bool full;
    };

    // Takes the stored frame if it is worth painting; with mutex_ held.
    std::optional<Taken> take(Clock::time_point now);
    // Renders against the rows on the screen; only the side that paints calls it.
    std::string render(const Taken& taken);
    // The loop's write: as much as the terminal takes now; the rest goes to the writer.
    void writeQuick(std::string bytes);
    void writer();

    TerminalOutput& output_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the writer's
    Clock::time_point start_{};
    std::optional<std::string> stored_;  // stored and not yet painted
    Clock::time_point due_{};            // the tick at which stored_ is painted
    Clock::time_point lastTick_{};       // the tick of the last paint
    std::string lastFrame_;              // the frame painted last
    bool painted_ = false;               // lastFrame_ holds a paint
    bool fullDue_ = true;
    WindowSizeMsg size_{};
    bool running_ = false;
    bool stopping_ = false;
    // The writer paints: it has bytes left over from the loop's write or frames to catch up on.
    bool writing_ = false;
    std::string leftOver_;
    std::atomic<bool> halted_{false};
    std::vector<std::string> lastRows_;  // only the side that paints touches these
    std::thread thread_;
};

}  // namespace sb::terminal

// The repaint schedule: which frame is painted when, on a 60 Hz grid laid from a start time. It
// keeps the latest stored frame and the tick it is due at, so of several frames stored between
// two ticks only the last is painted, at most one paint falls on each tick, and a frame equal to
// the one on the screen is never painted again (unless a full paint is due). A pure value: no
// clock, no thread, no lock, no output; times are handed in.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "searchbox/core/window_size.h"

namespace searchbox::runtime {

using namespace searchbox::core;

class RepaintSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kPeriod =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));

    // A frame taken for painting, with the window size and whether every row is rewritten.
    struct Paint {
        std::string frame;
        WindowSizeMsg size;
        bool full;
    };

    // Lays the grid from `start`; the first tick is one period after it, the first paint full.
    void start(Clock::time_point start);
    Clock::time_point gridStart() const { return start_; }

    // Replaces a stored frame not yet painted; the frame counts as stored at `at` and is due at
    // the first tick at or after it (a frame already waiting keeps its tick). A frame equal to
    // the one on the screen counts as none: it is never due, peeked at or taken. The store
    // itself never compares, so that it costs the same whatever the frame's size. Gives back the
    // frame it replaced (empty when none waited), whose memory the next frame may reuse.
    std::string store(std::string frame, Clock::time_point at);
    // Stores `frame` in place of one that waits for a tick after `latest`, which is what store
    // does at any time up to `latest`: a caller who knows only that it is no later need not read
    // the clock. `frame` then holds the frame it replaced. False, with nothing changed, when no
    // frame waits past `latest`.
    bool replaceWaiting(std::string& frame, Clock::time_point latest);
    // The window size for painting; the next paint rewrites every row.
    void resize(WindowSizeMsg size);
    // The next paint rewrites every row, and there is one: the frame painted last is stored
    // again at `at` when no other waits.
    void repaintInFull(Clock::time_point at);

    // A frame waits that would change the screen.
    bool hasStored() const;
    // The tick at which the stored frame is due, if there is one.
    std::optional<Clock::time_point> due() const;
    // The tick the stored frame waits for, without asking whether it would change the screen:
    // no paint is due before it. The latest time when no frame waits (read on every store, a
    // plain time rather than an optional).
    Clock::time_point noPaintBefore() const { return stored_ ? due_ : Clock::time_point::max(); }
    // The stored frame if its tick has come by `now`.
    std::optional<Paint> takeDue(Clock::time_point now);
    // The stored frame whatever its tick (the last paint of a run), unless it is on the screen.
    std::optional<Paint> take(Clock::time_point now);
    // What taking the stored frame would give now, with the schedule left as it is: the paint
    // can be rendered ahead of its tick.
    std::optional<Paint> peek() const;

    // The next tick strictly after `now` on the grid from `start`.
    static Clock::time_point nextTick(Clock::time_point start, Clock::time_point now);
    // The first tick at or after `t`.
    static Clock::time_point tickAtOrAfter(Clock::time_point start, Clock::time_point t);

  private:
    // The frame would change nothing: it is the one painted last and no full paint is due.
    bool onScreen(const std::string& frame) const;
    // A stored frame that would change nothing is let go, before a full paint is asked for.
    void dropIfOnScreen();

    Clock::time_point start_{};
    std::optional<std::string> stored_;  // stored and not yet painted
    Clock::time_point due_{};            // the tick at which stored_ is painted
    Clock::time_point lastTick_{};       // the tick of the last paint
    std::string lastFrame_;              // the frame painted last
    bool painted_ = false;               // lastFrame_ holds a paint
    bool fullDue_ = true;
    WindowSizeMsg size_{};
};

}  // namespace searchbox::runtime

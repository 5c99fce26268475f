// The repaint timer: paints the frames of its repaint schedule (the latest stored frame at the
// next tick of the 60 Hz grid) to the output. The loop makes the paints itself when their tick has
// come, so the wake-up that brings a message (or a delayed command's deadline) also carries the
// paint it leads to, and an idle screen costs no wake-ups; a paint the loop sleeps for is rendered
// before it sleeps, so its tick only writes. The loop writes only what the terminal takes at
// once; whatever a slow terminal does not take is finished by a writer thread, which keeps
// painting the frames that come due until it has caught up: the loop never blocks on the
// terminal. The schedule itself is a pure value; this class adds the lock, the thread and the
// output.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/core/error.h"
#include "searchbox/core/window_size.h"
#include "terminal/runtime/inline_area.h"
#include "terminal/runtime/repaint_schedule.h"
#include "terminal/runtime/thread.h"

namespace searchbox::runtime {

using namespace searchbox::core;

class TerminalOutput;

class RepaintTimer {
  public:
    using Clock = RepaintSchedule::Clock;
    static constexpr Clock::duration kPeriod = RepaintSchedule::kPeriod;

    explicit RepaintTimer(TerminalOutput& output) : output_(output) {}
    ~RepaintTimer();
    RepaintTimer(const RepaintTimer&) = delete;
    RepaintTimer& operator=(const RepaintTimer&) = delete;

    // Before the start: every frame is painted on the rows of `area` rather than from the
    // window's top row. Gives the bytes that note the area's place, to go out with the start's
    // modes, so that a give-back before the first paint finds it.
    std::string drawInline(InlineArea area);
    // After stop: the bytes that leave an inline run's rows at the end, the cursor at the start
    // of the first row: its rows cleared, or with keepFrame the last frame left and the cursor
    // on the row below it. Empty for a full-screen run.
    std::string leaveInline(bool keepFrame) const;
    // The terminal was given back and is taken again with the cursor at `firstRow`, while paints
    // are paused: the bytes that note the new place.
    std::string restartInline(std::int64_t firstRow);

    // Lays the grid from now; the first paint rewrites every row. "error starting the repaint
    // timer: <reason>" when the system refuses the writer thread.
    Status start();
    Clock::time_point gridStart() const;

    // Replaces a stored frame not yet painted. The frame counts as stored at `at` and is painted
    // at the first tick at or after it: a timer that ran out on a tick has its message handled as
    // of that tick, so the frame it leads to is painted on that tick, on the same wake-up. Gives
    // back the frame it replaced (empty when none waited), for the next frame to reuse.
    std::string store(std::string frame, Clock::time_point at);
    std::string store(std::string frame) { return store(std::move(frame), Clock::now()); }
    // Stores `frame` in place of one that waits for a tick after `latest`, as store would at any
    // time up to it, and gives the replaced frame back in `frame`; false, with nothing changed,
    // when no frame waits past `latest`. For the turns of a flood, which need not read the clock;
    // on the loop only, like every call that changes the schedule.
    bool replaceWaiting(std::string& frame, Clock::time_point latest);
    // The window size for painting; the next paint rewrites every row.
    void resize(WindowSizeMsg size);
    // The screen has been lost (the terminal was given back and taken again): the frame on it,
    // or the one waiting, is painted in full at the first tick at or after `at`.
    void repaintInFull(Clock::time_point at);

    // The tick at which the loop has a paint to make, if any (none while the writer paints).
    std::optional<Clock::time_point> due() const;
    // On the loop: paints the stored frame if its tick has come, with the bytes rendered ahead
    // when nothing has changed since.
    void paintDue(Clock::time_point now);
    // On the loop, before it sleeps until a paint's tick: renders that paint now, so that the
    // tick only writes it. A store, a resize or any other paint in between makes it stale.
    void prepareDue();

    // No paint is written from now on: a fault report stands on the screen. Called with the
    // output held, so it never lands between a paint's check and its write.
    void haltPaints() { halted_ = true; }

    // Ends the writer thread once it has finished a write under way. With paintLast, the stored
    // frame is painted once more if it differs from the last one painted. Writes nothing else.
    void stop(bool paintLast);

    static Clock::time_point nextTick(Clock::time_point start, Clock::time_point now) {
        return RepaintSchedule::nextTick(start, now);
    }
    static Clock::time_point tickAtOrAfter(Clock::time_point start, Clock::time_point t) {
        return RepaintSchedule::tickAtOrAfter(start, t);
    }

  private:
    // Renders against the rows on the screen; only the side that paints calls it.
    std::string render(const RepaintSchedule::Paint& paint);
    // The loop's write: as much as the terminal takes now; the rest goes to the writer.
    void writeQuick(std::string_view bytes);
    void writer();

    TerminalOutput& output_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the writer's
    RepaintSchedule schedule_;      // with mutex_ held (on the loop, while the writer is idle)
    bool running_ = false;
    bool stopping_ = false;
    // The writer paints: it has bytes left over from the loop's write or frames to catch up on.
    // Changed with mutex_ held: set only by the loop, cleared by the writer once it is done with
    // the schedule, so the loop that reads it clear may use the schedule without the lock.
    std::atomic<bool> writing_{false};
    std::string leftOver_;
    std::atomic<bool> halted_{false};
    std::vector<std::string> lastRows_;  // only the side that paints touches these
    bool inline_ = false;                // set before the start, so read without a lock
    mutable std::mutex areaMutex_;       // the side that paints, and a continue's new place
    std::optional<InlineArea> area_;
    std::int64_t areaHeight_ = 0;     // the window height the area was last told
    std::int64_t lastFrameRows_ = 0;  // the rows of the last frame painted on the area
    // Counts the changes to what the next paint would be (stores, resizes, paints taken), with
    // mutex_ held; a paint rendered ahead is good while the count stays as it was.
    std::uint64_t version_ = 0;
    // The schedule's noPaintBefore, as ticks since the clock's epoch (the largest when nothing
    // waits), set with mutex_ held whenever the schedule changes: the loop looks at it without the
    // lock on every turn, and takes the lock only once a paint may be due.
    std::atomic<Clock::rep> noPaintBefore_{0};
    void noteWaitHeld();
    struct Prepared {
        std::uint64_t version;
        std::string bytes;
        std::vector<std::string> rows;
    };
    std::optional<Prepared> prepared_;  // the loop's alone
    Thread thread_;
};

}  // namespace searchbox::runtime

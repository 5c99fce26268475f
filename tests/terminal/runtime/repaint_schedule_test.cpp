// The repaint schedule without threads or clocks: which frame is taken at which tick.
#include "terminal/runtime/repaint_schedule.h"

#include <gtest/gtest.h>

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using Clock = RepaintSchedule::Clock;
constexpr auto kPeriod = RepaintSchedule::kPeriod;

struct Fixture {
    Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1000));
    RepaintSchedule schedule;
    Fixture() { schedule.start(t0); }
    Clock::time_point tick(int n) const { return t0 + n * kPeriod; }
};

TEST(RepaintSchedule, TheFirstFrameIsDueOnePeriodAfterTheStartAndPaintedInFull) {
    RepaintSchedule schedule;
    const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(5));
    schedule.store("loading...", t0 - kPeriod);  // stored before the grid is laid
    schedule.start(t0);
    EXPECT_EQ(schedule.due(), t0 + kPeriod);
    EXPECT_FALSE(schedule.takeDue(t0 + kPeriod - Clock::duration(1)));
    const auto paint = schedule.takeDue(t0 + kPeriod);
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->frame, "loading...");
    EXPECT_TRUE(paint->full);
    EXPECT_FALSE(schedule.hasStored());
}

TEST(RepaintSchedule, OfFramesStoredBetweenTwoTicksOnlyTheLastIsTaken) {
    Fixture f;
    f.schedule.store("one", f.tick(0) + kPeriod / 4);
    f.schedule.store("two", f.tick(0) + kPeriod / 2);
    EXPECT_EQ(f.schedule.due(), f.tick(1));
    const auto paint = f.schedule.takeDue(f.tick(1));
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->frame, "two");
}

// A flood's turns replace the waiting frame knowing only that the time is before a bound: that
// must leave the schedule as a store at any time up to the bound would. Where the bound reaches
// the tick, or nothing waits, nothing is replaced and the store must read the clock.
TEST(RepaintSchedule, ReplacingAWaitingFrameIsAStoreAtAnyTimeBeforeItsTick) {
    Fixture replaced;
    Fixture stored;
    std::string frame = "two";
    EXPECT_FALSE(replaced.schedule.replaceWaiting(frame, replaced.tick(0)));  // nothing waits
    EXPECT_EQ(frame, "two");
    for (Fixture* f : {&replaced, &stored})
        (void)f->schedule.store("one", f->tick(0) + kPeriod / 4);

    EXPECT_TRUE(replaced.schedule.replaceWaiting(frame, replaced.tick(1) - Clock::duration(1)));
    EXPECT_EQ(frame, "one");
    EXPECT_EQ(stored.schedule.store("two", stored.tick(0) + kPeriod / 2), "one");
    frame = "three";
    EXPECT_FALSE(
        replaced.schedule.replaceWaiting(frame, replaced.tick(1)));  // the tick may be here
    EXPECT_EQ(frame, "three");
    EXPECT_EQ(replaced.schedule.due(), stored.schedule.due());
    for (Fixture* f : {&replaced, &stored}) {
        const auto paint = f->schedule.takeDue(f->tick(1));
        ASSERT_TRUE(paint);
        EXPECT_EQ(paint->frame, "two");
    }

    // A frame equal to the one on the screen waits too, and a new one takes its tick.
    for (Fixture* f : {&replaced, &stored})
        (void)f->schedule.store("two", f->tick(1) + kPeriod / 4);
    EXPECT_FALSE(replaced.schedule.due());
    frame = "four";
    EXPECT_TRUE(replaced.schedule.replaceWaiting(frame, replaced.tick(2) - kPeriod / 4));
    EXPECT_EQ(stored.schedule.store("four", stored.tick(1) + kPeriod / 2), "two");
    EXPECT_EQ(replaced.schedule.due(), replaced.tick(2));
    EXPECT_EQ(replaced.schedule.due(), stored.schedule.due());
}

// A store gives back the frame it replaced, its memory and bytes whole, so that frames can take
// turns in two strings; nothing comes back when no frame waited (the first store, or after a
// paint), nor from the frame a paint took.
TEST(RepaintSchedule, AStoreGivesBackTheFrameItReplaced) {
    Fixture f;
    const std::string large(4096, 'x');
    EXPECT_EQ(f.schedule.store(large, f.tick(0) + kPeriod / 4), "");
    std::string next = "two";
    next.reserve(8192);
    const char* const nextMemory = next.data();
    const std::string back = f.schedule.store(std::move(next), f.tick(0) + kPeriod / 2);
    EXPECT_EQ(back, large);
    const std::string again = f.schedule.store(back, f.tick(0) + kPeriod * 3 / 4);
    EXPECT_EQ(again, "two");
    EXPECT_EQ(again.data(), nextMemory);
    EXPECT_EQ(f.schedule.due(), f.tick(1));
    const auto paint = f.schedule.takeDue(f.tick(1));
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->frame, large);
    EXPECT_EQ(f.schedule.store("three", f.tick(1)), "");
    // A frame on the screen whose tick has come is let go at the next store, and still given
    // back.
    ASSERT_TRUE(f.schedule.takeDue(f.tick(2)));
    std::string same = "three";
    same.reserve(8192);
    EXPECT_EQ(f.schedule.store(same, f.tick(2)), "");
    EXPECT_EQ(f.schedule.store("four", f.tick(3)), "three");
    EXPECT_EQ(f.schedule.due(), f.tick(3));
}

TEST(RepaintSchedule, AtMostOnePaintFallsOnEachTick) {
    Fixture f;
    f.schedule.store("one", f.tick(1));
    ASSERT_TRUE(f.schedule.takeDue(f.tick(1)));
    // Stored on the tick just painted: due on the next one.
    f.schedule.store("two", f.tick(1));
    EXPECT_EQ(f.schedule.due(), f.tick(2));
    // A paint that comes late uses up the tick it is late for.
    ASSERT_TRUE(f.schedule.takeDue(f.tick(4) + kPeriod / 2));
    f.schedule.store("three", f.tick(4) + kPeriod / 2);
    EXPECT_EQ(f.schedule.due(), f.tick(5));
}

TEST(RepaintSchedule, AFrameOnTheScreenIsNotPaintedAgainUnlessTheSizeChanged) {
    Fixture f;
    f.schedule.store("box", f.tick(1));
    const auto first = f.schedule.takeDue(f.tick(1));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->full);
    f.schedule.store("box", f.tick(2));
    EXPECT_FALSE(f.schedule.hasStored());
    EXPECT_FALSE(f.schedule.due());

    f.schedule.resize({100, 30});
    f.schedule.store("box", f.tick(2));
    const auto again = f.schedule.takeDue(f.tick(3));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->full);
    EXPECT_EQ(again->size.width, 100);
    EXPECT_EQ(again->size.height, 30);

    f.schedule.store("changed", f.tick(4));
    const auto next = f.schedule.takeDue(f.tick(4));
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->full);
}

// The last paint of a run takes the stored frame whatever its tick, but not one on the screen.
// After the terminal was given back and taken again, the screen holds nothing of ours: the frame
// painted last comes again in full, though nothing new was stored, and a frame that waits is
// the one painted, in full.
TEST(RepaintSchedule, ALostScreenIsPaintedAgainInFull) {
    Fixture f;
    f.schedule.repaintInFull(f.tick(0));  // nothing painted yet: nothing to paint again
    EXPECT_FALSE(f.schedule.hasStored());

    f.schedule.store("box", f.tick(1));
    ASSERT_TRUE(f.schedule.takeDue(f.tick(1)));
    f.schedule.repaintInFull(f.tick(3) + kPeriod / 2);
    EXPECT_EQ(f.schedule.due(), f.tick(4));
    const auto again = f.schedule.takeDue(f.tick(4));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->frame, "box");
    EXPECT_TRUE(again->full);

    f.schedule.store("box and more", f.tick(5));
    f.schedule.repaintInFull(f.tick(5));
    const auto waiting = f.schedule.takeDue(f.tick(5));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->frame, "box and more");
    EXPECT_TRUE(waiting->full);
}

TEST(RepaintSchedule, TheLastPaintTakesTheStoredFrameAtOnce) {
    Fixture f;
    f.schedule.store("box", f.tick(1));
    ASSERT_TRUE(f.schedule.takeDue(f.tick(1)));
    f.schedule.store("final", f.tick(1) + kPeriod / 3);
    EXPECT_FALSE(f.schedule.takeDue(f.tick(1) + kPeriod / 2));
    const auto last = f.schedule.take(f.tick(1) + kPeriod / 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->frame, "final");
    f.schedule.store("final", f.tick(3));
    EXPECT_FALSE(f.schedule.take(f.tick(3)));
}

// Rendering ahead peeks at the paint the tick would take: the same paint, and nothing moved.
TEST(RepaintSchedule, PeekShowsWhatTheTickWouldTakeAndChangesNothing) {
    Fixture f;
    EXPECT_FALSE(f.schedule.peek());
    f.schedule.resize(WindowSizeMsg{80, 24});
    f.schedule.store("box", f.tick(0) + kPeriod / 2);
    for (int i = 0; i < 2; ++i) {
        const auto peeked = f.schedule.peek();
        ASSERT_TRUE(peeked);
        EXPECT_EQ(peeked->frame, "box");
        EXPECT_EQ(peeked->size.width, 80);
        EXPECT_TRUE(peeked->full);
        EXPECT_EQ(f.schedule.due(), f.tick(1));
    }
    const auto taken = f.schedule.takeDue(f.tick(1));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->frame, "box");
    EXPECT_TRUE(taken->full);
    // The same frame again is on the screen already: nothing to peek at, nothing to take.
    f.schedule.store("box", f.tick(1) + kPeriod / 2);
    EXPECT_FALSE(f.schedule.peek());
    EXPECT_FALSE(f.schedule.takeDue(f.tick(2)));
    // After a resize it is painted again, in full.
    f.schedule.resize(WindowSizeMsg{100, 30});
    f.schedule.store("box", f.tick(2));
    const auto again = f.schedule.peek();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->full);
    EXPECT_EQ(again->size.height, 30);
    f.schedule.store("boxes", f.tick(2));
    EXPECT_EQ(f.schedule.peek()->frame, "boxes");
}

// A frame equal to the one on the screen is compared only when asked about, but it must act as
// if it had never been stored: it hands no tick on to the frames after it once that tick has
// gone by, and neither a resize nor a lost screen turns it into a paint at its old tick.
TEST(RepaintSchedule, AFrameOnTheScreenHandsOnNoTickItKeptWhileWaiting) {
    Fixture f;
    f.schedule.store("box", f.tick(1));
    ASSERT_TRUE(f.schedule.takeDue(f.tick(1)));

    // Stored again long after, while nothing looked at the one on the screen.
    f.schedule.store("box", f.tick(1) + kPeriod / 2);
    EXPECT_FALSE(f.schedule.due());
    f.schedule.store("changed", f.tick(9) + kPeriod / 2);
    EXPECT_EQ(f.schedule.due(), f.tick(10));
    EXPECT_FALSE(f.schedule.takeDue(f.tick(9) + kPeriod / 2));
    ASSERT_TRUE(f.schedule.takeDue(f.tick(10)));

    f.schedule.store("changed", f.tick(10) + kPeriod / 2);
    f.schedule.resize(WindowSizeMsg{100, 30});
    EXPECT_FALSE(f.schedule.due());
    EXPECT_FALSE(f.schedule.peek());

    f.schedule.store("changed", f.tick(10) + kPeriod / 2);  // the full paint the size asks for
    ASSERT_TRUE(f.schedule.takeDue(f.tick(11)));
    f.schedule.store("changed", f.tick(11) + kPeriod / 2);
    f.schedule.repaintInFull(f.tick(20) + kPeriod / 2);
    EXPECT_EQ(f.schedule.due(), f.tick(21));

    // Between two ticks, a frame on the screen stored after a waiting one still leaves the last
    // one to be painted at the tick already waited for.
    ASSERT_TRUE(f.schedule.takeDue(f.tick(21)));
    f.schedule.store("other", f.tick(21) + kPeriod / 4);
    f.schedule.store("changed", f.tick(21) + kPeriod / 2);
    EXPECT_FALSE(f.schedule.due());
    f.schedule.store("last", f.tick(21) + kPeriod * 3 / 4);
    EXPECT_EQ(f.schedule.due(), f.tick(22));
    const auto last = f.schedule.takeDue(f.tick(22));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->frame, "last");
}

}  // namespace
}  // namespace searchbox::runtime

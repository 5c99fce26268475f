// The loop's schedule of delayed commands on its own: wake-ups put off to the repaint grid,
// cancellations and deadlines handed to the inbox once per scheduling, commands taken back.
#include "terminal/runtime/delayed_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "searchbox/core/timer.h"
#include "terminal/runtime/inbox.h"
#include "terminal/runtime/repaint_timer.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using Clock = std::chrono::steady_clock;

// Pops what the inbox holds now, as FinishedMsg ids.
std::vector<std::uint64_t> finishedIds(Inbox& inbox) {
    std::vector<std::uint64_t> ids;
    for (;;) {
        Inbox::Item item = inbox.wait(Clock::now());
        if (item.kind != Inbox::Item::Kind::Message) return ids;
        const auto* finished = msgAs<DelayedCommands::FinishedMsg>(item.msg);
        EXPECT_NE(finished, nullptr);
        if (finished) ids.push_back(finished->id);
    }
}

TEST(DelayedCommands, WakeOnTheGridAndHandOverEachTimerOnce) {
    auto inbox = std::make_shared<Inbox>();
    const Clock::time_point grid = Clock::now();
    DelayedCommands schedule(inbox, [grid](Clock::time_point deadline) {
        return RepaintTimer::tickAtOrAfter(grid, deadline);
    });
    const auto soon = std::make_shared<Timer>(grid + std::chrono::milliseconds(530));
    const auto later = std::make_shared<Timer>(grid + std::chrono::seconds(5));
    const auto cancelled = std::make_shared<Timer>(grid + std::chrono::milliseconds(100));
    schedule.add({soon, {}});
    schedule.add({later, {}});
    schedule.add({cancelled, {}});

    // The earliest waiting timer, put off to the tick at or after its deadline.
    const Clock::time_point soonWake = RepaintTimer::tickAtOrAfter(grid, soon->deadline());
    EXPECT_EQ(schedule.nextWake(), RepaintTimer::tickAtOrAfter(grid, cancelled->deadline()));
    cancelled->cancel();
    EXPECT_EQ(schedule.nextWake(), soonWake);
    EXPECT_GE(soonWake, soon->deadline());
    EXPECT_LT(soonWake - soon->deadline(), RepaintTimer::kPeriod);

    // The cancellation is in the inbox already; the deadline hands the next one over.
    EXPECT_EQ(finishedIds(*inbox), std::vector<std::uint64_t>({2}));
    schedule.expireDue(soonWake - std::chrono::nanoseconds(1));
    EXPECT_TRUE(finishedIds(*inbox).empty());
    schedule.expireDue(soonWake);
    EXPECT_EQ(finishedIds(*inbox), std::vector<std::uint64_t>({0}));
    EXPECT_EQ(schedule.nextWake(), RepaintTimer::tickAtOrAfter(grid, later->deadline()));

    const auto ran = schedule.take(0);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(ran->ranOut);
    EXPECT_EQ(ran->at, soonWake);  // handled as of its tick
    const auto stopped = schedule.take(2);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->ranOut);
    EXPECT_FALSE(schedule.take(0));
    EXPECT_EQ(schedule.size(), 1U);

    // One command run twice yields twice, as it would on two threads.
    const auto shared = std::make_shared<Timer>(grid + std::chrono::milliseconds(700));
    schedule.add({shared, {}});
    schedule.add({shared, {}});
    schedule.expireDue(RepaintTimer::tickAtOrAfter(grid, shared->deadline()));
    EXPECT_EQ(finishedIds(*inbox), std::vector<std::uint64_t>({3, 4}));
    EXPECT_TRUE(schedule.take(3)->ranOut);
    EXPECT_TRUE(schedule.take(4)->ranOut);
}

}  // namespace
}  // namespace searchbox::runtime

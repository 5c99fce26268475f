// Timers on their own: finishing once whoever finishes them, telling each scheduling on the
// finishing thread, and the delayed command that blocks on one when called directly.
#include "searchbox/core/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "searchbox/core/command.h"
#include "searchbox/core/message.h"
#include "terminal/core/timer_control.h"

namespace searchbox::core {
namespace {

using Clock = std::chrono::steady_clock;

// What a delayed command yields: whether its timer ran out.
struct Outcome {
    bool ranOut;
};

Cmd delayed(const std::shared_ptr<Timer>& timer) {
    return afterDelay(timer, [](bool ranOut) { return Msg(Outcome{ranOut}); });
}

TEST(Timer, FinishesOnceAndTellsTheSchedulerOnTheFinishingThread) {
    // Cancelled while a waiter waits elsewhere: both hear of it.
    auto timer = std::make_shared<Timer>(Clock::now() + std::chrono::minutes(10));
    int told = 0;
    TimerControl::onFinished(*timer, [&told] { ++told; });
    std::thread waiter([&timer] { EXPECT_FALSE(timer->wait()); });
    timer->cancel();
    waiter.join();
    TimerControl::runOut(*timer);  // too late: stays cancelled
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(timer->ranOut());
    EXPECT_FALSE(timer->wait());

    // Finished before the scheduler asks: told at once.
    Timer early(Clock::now() + std::chrono::minutes(10));
    TimerControl::runOut(early);
    bool toldEarly = false;
    TimerControl::onFinished(early, [&toldEarly] { toldEarly = true; });
    EXPECT_TRUE(toldEarly);

    // Scheduled twice: each scheduling is told.
    Timer twice(Clock::now() + std::chrono::minutes(10));
    int toldTwice = 0;
    TimerControl::onFinished(twice, [&toldTwice] { ++toldTwice; });
    TimerControl::onFinished(twice, [&toldTwice] { ++toldTwice; });
    TimerControl::runOut(twice);
    twice.cancel();
    EXPECT_EQ(toldTwice, 2);
    EXPECT_TRUE(twice.ranOut());
}

TEST(Timer, ADelayedCommandCalledDirectlyWaitsForItsTimer) {
    const Cmd command =
        delayed(std::make_shared<Timer>(Clock::now() + std::chrono::milliseconds(20)));
    ASSERT_NE(command.target<DelayedCommand>(), nullptr);
    const Clock::time_point before = Clock::now();
    const Msg msg = command();
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(20));
    ASSERT_NE(msgAs<Outcome>(msg), nullptr);
    EXPECT_TRUE(msgAs<Outcome>(msg)->ranOut);
    // Batching one command keeps it recognisable.
    EXPECT_NE(batch({{}, command}).target<DelayedCommand>(), nullptr);
}

}  // namespace
}  // namespace searchbox::core

// The cursor's blink: phases driven by feeding the blink and focus messages, stale ticks, moves
// that keep it shown, and the blink timer's cancellation across threads.
#include "searchbox/field/cursor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "field/field_test_helpers.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/input/input_messages.h"
#include "terminal/core/timer_control.h"

namespace searchbox::field {
namespace {

using core::Cmd;
using core::Msg;
using core::msgAs;
using testing::feed;
using testing::key;
using testing::searchField;

// Lets the waiting timer run out now and runs its command, as the runner would after 530 ms.
Msg runOut(const TextInput& field, const Cmd& command) {
    EXPECT_TRUE(static_cast<bool>(command));
    core::TimerControl::runOut(*cursor(field).timer);
    return command();
}

TEST(Blink, FocusingShowsTheCursorAndMakesATimer) {
    TextInput field = makeTextInput();
    EXPECT_FALSE(cursor(field).shown);
    const Cmd command = focus(field);
    EXPECT_TRUE(focused(field));
    EXPECT_TRUE(cursor(field).focused);
    EXPECT_TRUE(cursor(field).shown);
    EXPECT_TRUE(static_cast<bool>(command));
    EXPECT_EQ(cursor(field).tag, 1);
}

TEST(Blink, TheBlinkCommandYieldsTheStartMessage) {
    const Msg msg = blink()();
    EXPECT_NE(msgAs<BlinkStartMsg>(msg), nullptr);
}

TEST(Blink, ThePhaseFlipsOnEachMatchingTick) {
    auto [field, command] = update(searchField(), Msg(BlinkStartMsg{}));
    const std::int64_t startTag = cursor(field).tag;
    std::vector<bool> phases;
    for (int i = 0; i < 4; ++i) {
        const Msg tick = runOut(field, command);
        ASSERT_NE(msgAs<BlinkTickMsg>(tick), nullptr);
        EXPECT_EQ(msgAs<BlinkTickMsg>(tick)->tag, cursor(field).tag);
        std::tie(field, command) = update(std::move(field), tick);
        phases.push_back(cursor(field).shown);
    }
    EXPECT_EQ(phases, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(cursor(field).tag, startTag + 4);
}

// Each phase counts from the end of the one before, not from when its tick was handled (later,
// on the repaint grid), so the phases keep the period on average; a tick handled more than a
// period late starts afresh.
TEST(Blink, TheNextPhaseCountsFromTheDeadlineOfTheLast) {
    auto [field, command] = update(searchField(), Msg(BlinkStartMsg{}));
    const auto firstDeadline = cursor(field).timer->deadline();
    const Msg tick = runOut(field, command);
    std::tie(field, command) = update(std::move(field), tick);
    EXPECT_EQ(cursor(field).timer->deadline(), firstDeadline + cursor(field).period);

    // The cursor takes the time as a value: a tick handled a period and more after its deadline
    // (a process that was stopped) counts the next phase from that moment.
    Cursor ticking = cursor(field);
    const auto deadline = ticking.timer->deadline();
    const auto period = ticking.period;
    auto [onGrid, _] = updateCursor(ticking, Msg(BlinkTickMsg{ticking.tag}), deadline + period / 2);
    EXPECT_EQ(onGrid.timer->deadline(), deadline + period);
    ticking = cursor(field);
    const auto late = deadline + 3 * period;
    auto [after, next] = updateCursor(ticking, Msg(BlinkTickMsg{ticking.tag}), late);
    ASSERT_TRUE(static_cast<bool>(next));
    EXPECT_EQ(after.timer->deadline(), late + period);
}

TEST(Blink, AStaleTickChangesNothingAndReturnsNothing) {
    auto [field, command] = update(searchField(), Msg(BlinkStartMsg{}));
    const std::int64_t tag = cursor(field).tag;
    auto [after, reply] = update(field, Msg(BlinkTickMsg{tag - 1}));
    EXPECT_FALSE(static_cast<bool>(reply));
    EXPECT_TRUE(cursor(after).shown);
    EXPECT_EQ(cursor(after).tag, tag);
    auto [later, reply2] = update(field, Msg(BlinkTickMsg{tag + 5}));
    EXPECT_FALSE(static_cast<bool>(reply2));
    EXPECT_TRUE(cursor(later).shown);
}

TEST(Blink, AMoveShowsTheCursorAndCancelsTheWaitingTimer) {
    auto [field, command] = update(searchField(), Msg(BlinkStartMsg{}));
    const Msg tick = runOut(field, command);
    std::tie(field, command) = update(std::move(field), tick);
    ASSERT_FALSE(cursor(field).shown);

    // The timer that the tick made is still waiting; typing replaces it.
    const Cmd waiting = command;
    auto [typed, restart] = update(field, Msg(key("x")));
    EXPECT_TRUE(cursor(typed).shown);
    EXPECT_TRUE(static_cast<bool>(restart));
    EXPECT_NE(msgAs<BlinkCancelledMsg>(waiting()), nullptr);

    // Messages that leave the cursor where it was do not touch the blink.
    auto [deleted, none] = update(feed(typed, Msg(key("left"))), Msg(key("delete")));
    EXPECT_FALSE(static_cast<bool>(none));

    // A blink-cancelled message is ignored.
    auto [ignored, nothing] = update(typed, Msg(BlinkCancelledMsg{}));
    EXPECT_FALSE(static_cast<bool>(nothing));
    EXPECT_EQ(cursor(ignored).tag, cursor(typed).tag);
}

TEST(Blink, MovesFasterThanThePeriodKeepItShown) {
    // Each move replaces the timer before it runs out; every older tick is stale.
    auto [field, command] = update(searchField("abcdef", 6), Msg(BlinkStartMsg{}));
    std::vector<std::int64_t> oldTags;
    for (int i = 0; i < 5; ++i) {
        oldTags.push_back(cursor(field).tag);
        std::tie(field, command) = update(std::move(field), Msg(key("left")));
        EXPECT_TRUE(cursor(field).shown);
    }
    for (const std::int64_t tag : oldTags) field = feed(std::move(field), Msg(BlinkTickMsg{tag}));
    EXPECT_TRUE(cursor(field).shown);
    // The last timer hides it.
    const Msg last = runOut(field, command);
    field = feed(std::move(field), last);
    EXPECT_FALSE(cursor(field).shown);
}

TEST(Blink, FocusLostHidesUntilFocusGained) {
    auto [field, command] = update(searchField("abc", 3), Msg(BlinkStartMsg{}));
    auto [lost, none] = update(field, Msg(input::FocusLostMsg{}));
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_FALSE(cursor(lost).shown);
    EXPECT_FALSE(cursor(lost).focused);

    // Even the current tick and a blink start are ignored now.
    auto [ticked, noTimer] = update(lost, Msg(BlinkTickMsg{cursor(lost).tag}));
    EXPECT_FALSE(static_cast<bool>(noTimer));
    EXPECT_FALSE(cursor(ticked).shown);
    EXPECT_FALSE(static_cast<bool>(update(lost, Msg(BlinkStartMsg{})).second));

    // A movement shows it again, but its tick starts no cycle.
    auto [moved, restart] = update(lost, Msg(key("left")));
    EXPECT_TRUE(cursor(moved).shown);
    EXPECT_FALSE(static_cast<bool>(update(moved, runOut(moved, restart)).second));

    auto [gained, timer] = update(lost, Msg(input::FocusGainedMsg{}));
    EXPECT_TRUE(cursor(gained).shown);
    EXPECT_TRUE(cursor(gained).focused);
    EXPECT_TRUE(static_cast<bool>(timer));
}

TEST(Blink, StaticAndHiddenModesMakeNoTimers) {
    for (const CursorMode mode : {CursorMode::Static, CursorMode::Hidden}) {
        SCOPED_TRACE(std::string(cursorModeName(mode)));
        TextInput field = searchField("abc", 3);
        EXPECT_FALSE(static_cast<bool>(setCursorMode(field, mode)));
        const bool shown = mode == CursorMode::Static;
        EXPECT_EQ(cursor(field).shown, shown);
        for (const Msg& msg : {Msg(BlinkStartMsg{}), Msg(BlinkTickMsg{cursor(field).tag}),
                               Msg(key("left")), Msg(input::FocusGainedMsg{})}) {
            auto [next, command] = update(field, msg);
            EXPECT_FALSE(static_cast<bool>(command));
            EXPECT_EQ(cursor(next).shown, shown);
            field = std::move(next);
        }
        field = feed(std::move(field), Msg(input::FocusLostMsg{}));
        EXPECT_FALSE(cursor(field).shown);
    }
    EXPECT_EQ(cursorModeName(CursorMode::Blink), "blink");
}

TEST(BlinkTimer, ACancelledTimerYieldsTheCancelledMessageAtOnce) {
    Cursor cursor;
    cursor.period = std::chrono::hours(1);
    const Cmd first = makeBlinkTimerCommand(cursor, BlinkTimer::Clock::now());
    // The command waits on another thread while the loop makes the next timer.
    auto waited = std::async(std::launch::async, first);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Cmd second = makeBlinkTimerCommand(cursor, BlinkTimer::Clock::now());
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(msgAs<BlinkCancelledMsg>(waited.get()), nullptr);
    EXPECT_TRUE(cursor.timer->waiting());
    EXPECT_EQ(cursor.tag, 2);
}

TEST(BlinkTimer, ATimerRunsOutAfterItsPeriodWithItsTag) {
    Cursor cursor;
    cursor.period = std::chrono::milliseconds(10);
    cursor.tag = 41;
    const auto start = std::chrono::steady_clock::now();
    const Msg msg = makeBlinkTimerCommand(cursor, BlinkTimer::Clock::now())();
    ASSERT_NE(msgAs<BlinkTickMsg>(msg), nullptr);
    EXPECT_EQ(msgAs<BlinkTickMsg>(msg)->tag, 42);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    // Cancelling after it was seen to run out changes nothing.
    cursor.timer->cancel();
    EXPECT_TRUE(cursor.timer->wait());
}

TEST(BlinkTimer, ManyWaitersAndCancellersAtOnce) {
    Cursor cursor;
    cursor.period = std::chrono::hours(1);
    std::vector<std::future<Msg>> waits;
    for (int i = 0; i < 20; ++i)
        waits.push_back(std::async(std::launch::async,
                                   makeBlinkTimerCommand(cursor, BlinkTimer::Clock::now())));
    cursor.timer->cancel();
    for (auto& wait : waits) {
        ASSERT_EQ(wait.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_NE(msgAs<BlinkCancelledMsg>(wait.get()), nullptr);
    }
}

}  // namespace
}  // namespace searchbox::field

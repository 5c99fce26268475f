// The search field's cursor: its mode, blink phase, focus and blink tag, and how it answers the
// blink and focus messages. Makes blink timer commands but never runs them.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "searchbox/core/command.h"
#include "searchbox/core/message.h"
#include "searchbox/field/blink_timer.h"

namespace searchbox::field {

enum class CursorMode { Blink, Static, Hidden };

// "blink", "static", "hidden".
std::string_view cursorModeName(CursorMode mode);

inline constexpr std::chrono::milliseconds kBlinkPeriod{530};

struct Cursor {
    CursorMode mode = CursorMode::Blink;
    bool shown = false;    // the blink phase: shown or hidden
    bool focused = false;  // set by focusing and focus-gained, cleared by focus-lost
    std::int64_t tag = 0;  // raised by 1 for every blink timer command made
    std::chrono::milliseconds period = kBlinkPeriod;
    // The last timer made; shared with the command that waits for it. Copies of the field share
    // it, which is what lets the next timer cancel the one still waiting.
    std::shared_ptr<BlinkTimer> timer;
};

// The cursor reads no clock: whoever calls it passes the time.

// Cancels a waiting timer, raises the tag and starts a timer one period after `from`. The command
// waits for that timer and yields a BlinkTickMsg with the raised tag, or a BlinkCancelledMsg at
// once if the timer is cancelled.
core::Cmd makeBlinkTimerCommand(Cursor& cursor, BlinkTimer::Clock::time_point from);

// Focusing: the cursor becomes focused and, in the blink and static modes, shown; the blink mode
// also makes a blink timer command.
core::Cmd focusCursor(Cursor& cursor, BlinkTimer::Clock::time_point now);

// The cursor's answer to one message: blink start, blink ticks, blink-cancelled, focus gained
// and lost. Every other message leaves it as it is.
std::pair<Cursor, core::Cmd> updateCursor(Cursor cursor, const core::Msg& msg,
                                          BlinkTimer::Clock::time_point now);

// Changes the mode: blink restarts the cycle (shown, new timer), static shows the cursor, hidden
// hides it; the last two cancel a waiting timer.
core::Cmd setCursorMode(Cursor& cursor, CursorMode mode, BlinkTimer::Clock::time_point now);

}  // namespace searchbox::field

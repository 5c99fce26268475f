#include "searchbox/field/cursor.h"

#include "searchbox/field/field_messages.h"
#include "searchbox/input/input_messages.h"
#include "searchbox/input/key_event.h"

namespace searchbox::field {

std::string_view cursorModeName(CursorMode mode) {
    switch (mode) {
        case CursorMode::Blink:
            return "blink";
        case CursorMode::Static:
            return "static";
        case CursorMode::Hidden:
            return "hidden";
    }
    return {};
}

core::Cmd makeBlinkTimerCommand(Cursor& cursor, BlinkTimer::Clock::time_point from) {
    if (cursor.timer) cursor.timer->cancel();
    ++cursor.tag;
    cursor.timer = std::make_shared<BlinkTimer>(from + cursor.period);
    return core::afterDelay(cursor.timer, [tag = cursor.tag](bool ranOut) -> core::Msg {
        if (ranOut) return BlinkTickMsg{tag};
        return BlinkCancelledMsg{};
    });
}

core::Cmd focusCursor(Cursor& cursor, BlinkTimer::Clock::time_point now) {
    cursor.focused = true;
    cursor.shown = cursor.mode != CursorMode::Hidden;
    if (cursor.mode == CursorMode::Blink) return makeBlinkTimerCommand(cursor, now);
    return {};
}

std::pair<Cursor, core::Cmd> updateCursor(Cursor cursor, const core::Msg& msg,
                                          BlinkTimer::Clock::time_point now) {
    using core::msgAs;
    core::Cmd command;
    // Most messages are keys, which the cursor leaves alone: one test instead of four.
    if (msgAs<input::KeyEvent>(msg)) return {std::move(cursor), std::move(command)};
    if (msgAs<BlinkStartMsg>(msg)) {
        if (cursor.mode == CursorMode::Blink && cursor.focused)
            command = makeBlinkTimerCommand(cursor, now);
    } else if (const auto* tick = msgAs<BlinkTickMsg>(msg)) {
        // A tick whose tag is not the current one comes from a timer that a newer one replaced.
        if (cursor.mode == CursorMode::Blink && cursor.focused && tick->tag == cursor.tag) {
            cursor.shown = !cursor.shown;
            // The next phase counts from the deadline of the one that ended, not from the moment
            // its tick was handled: ticks wait for the repaint grid, and counting from there would
            // make every phase up to a repaint period too long. Far behind (a process that was
            // stopped), it starts afresh from now.
            BlinkTimer::Clock::time_point from = cursor.timer ? cursor.timer->deadline() : now;
            if (from + cursor.period <= now) from = now;
            command = makeBlinkTimerCommand(cursor, from);
        }
    } else if (msgAs<input::FocusGainedMsg>(msg)) {
        command = focusCursor(cursor, now);
    } else if (msgAs<input::FocusLostMsg>(msg)) {
        cursor.focused = false;
        cursor.shown = false;
    }
    return {std::move(cursor), std::move(command)};
}

core::Cmd setCursorMode(Cursor& cursor, CursorMode mode, BlinkTimer::Clock::time_point now) {
    cursor.mode = mode;
    switch (mode) {
        case CursorMode::Blink:
            cursor.shown = true;
            return makeBlinkTimerCommand(cursor, now);
        case CursorMode::Static:
        case CursorMode::Hidden:
            cursor.shown = mode == CursorMode::Static;
            if (cursor.timer) cursor.timer->cancel();
            return {};
    }
    return {};
}

}  // namespace searchbox::field

#include "searchbox/field/text_input.h"

#include <algorithm>
#include <limits>

#include "field/edit_actions.h"
#include "field/editing.h"
#include "field/field_access.h"
#include "field/sanitise.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/input/key_event.h"
#include "searchbox/text/utf8.h"

namespace searchbox::field {
namespace {

int clampToInt(std::int64_t n) {
    return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// A paste command's answer, text or failure, ends one of the pastes asked for.
void answerPaste(FieldState& field) {
    if (field.pastesAsked > 0) --field.pastesAsked;
}

}  // namespace

TextInput makeTextInput() {
    return {};
}

void setPrompt(TextInput& field, std::string text) {
    state(field).prompt = std::move(text);
}

std::string_view prompt(const TextInput& field) {
    return state(field).prompt;
}

void setPlaceholder(TextInput& field, std::string text) {
    state(field).placeholder = std::move(text);
}

std::string_view placeholder(const TextInput& field) {
    return state(field).placeholder;
}

void setWidth(TextInput& field, std::int64_t cells) {
    FieldState& s = state(field);
    s.width = clampToInt(cells);
    bringWindowUpToDate(s);
}

int width(const TextInput& field) {
    return state(field).width;
}

void setCharLimit(TextInput& field, std::int64_t most) {
    FieldState& s = state(field);
    s.charLimit = clampToInt(most);
    if (s.charLimit > 0 && length(s) > s.charLimit) {
        s.value.resize(static_cast<std::size_t>(s.charLimit));
    }
    setCursor(s, s.pos);
}

int charLimit(const TextInput& field) {
    return state(field).charLimit;
}

void setEastAsianWidth(TextInput& field, bool wide) {
    FieldState& s = state(field);
    s.eastAsianWidth = wide;
    bringWindowUpToDate(s);
}

bool eastAsianWidth(const TextInput& field) {
    return state(field).eastAsianWidth;
}

void setPasteCommand(TextInput& field, PasteCommand paste) {
    state(field).paste = std::move(paste);
}

void setKeyMap(TextInput& field, KeyMap keys) {
    state(field).keyMap = std::move(keys);
}

const KeyMap& keyMap(const TextInput& field) {
    return state(field).keyMap;
}

terminal::Cmd setCursorMode(TextInput& field, CursorMode mode) {
    return setCursorMode(state(field).cursor, mode, BlinkTimer::Clock::now());
}

void setValue(TextInput& field, std::string_view utf8) {
    FieldState& s = state(field);
    const std::size_t most =
        s.charLimit > 0 ? static_cast<std::size_t>(s.charLimit) : std::u32string::npos;
    s.value = sanitise(utf8, most);
    setCursor(s, length(s));
}

std::string value(const TextInput& field) {
    return text::toUtf8(state(field).value);
}

int length(const TextInput& field) {
    return length(state(field));
}

void setPosition(TextInput& field, std::int64_t position) {
    FieldState& s = state(field);
    setCursor(s, static_cast<int>(std::clamp<std::int64_t>(position, 0, length(s))));
}

int position(const TextInput& field) {
    return state(field).pos;
}

VisibleWindow visibleWindow(const TextInput& field) {
    return state(field).window;
}

const std::optional<terminal::Error>& error(const TextInput& field) {
    return state(field).err;
}

const Cursor& cursor(const TextInput& field) {
    return state(field).cursor;
}

bool focused(const TextInput& field) {
    return state(field).focused;
}

terminal::Cmd focus(TextInput& field) {
    FieldState& s = state(field);
    s.focused = true;
    return focusCursor(s.cursor, BlinkTimer::Clock::now());
}

std::pair<TextInput, terminal::Cmd> update(TextInput field, const terminal::Msg& msg) {
    terminal::Cmd command = updateInPlace(field, msg);
    return {std::move(field), std::move(command)};
}

terminal::Cmd updateInPlace(TextInput& input, const terminal::Msg& msg) {
    using terminal::msgAs;
    FieldState& field = state(input);
    // Keys first: they are most of the messages.
    const auto* key = msgAs<terminal::KeyEvent>(msg);
    const auto* pasteText = key ? nullptr : msgAs<PasteTextMsg>(msg);
    const auto* pasteError = key || pasteText ? nullptr : msgAs<PasteErrorMsg>(msg);
    // Counted whether or not the field takes the answer, so that the count never drifts.
    if (pasteText || pasteError) answerPaste(field);
    if (!field.focused) return {};

    // Accepting a suggestion ("tab") would come first; suggestions are never shown, so "tab"
    // goes on to the bindings and inserts nothing.
    const int before = field.pos;

    if (key) {
        if (const auto action = findAction(field.keyMap, *key)) {
            // An edit that answers with a command (the paste) is the field's whole answer.
            if (terminal::Cmd answer = perform(field, *action)) return answer;
        } else {
            insertText(field, key->text.view());
        }
    } else if (pasteText) {
        insertText(field, pasteText->text);
    } else if (pasteError) {
        field.err = pasteError->error;
    }

    // The clock is read here, at most once, and only when a blink timer may start: the cursor
    // takes the time as a value.
    std::optional<BlinkTimer::Clock::time_point> readNow;
    const auto now = [&readNow] {
        if (!readNow) readNow = BlinkTimer::Clock::now();
        return *readNow;
    };

    terminal::Cmd cursorCommand;
    if (!key) {
        auto [cursor, command] = updateCursor(std::move(field.cursor), msg, now());
        field.cursor = std::move(cursor);
        cursorCommand = std::move(command);
    }

    // A moved cursor is shown and its blink starts over, so it stays visible while it moves.
    terminal::Cmd restart;
    if (field.pos != before && field.cursor.mode == CursorMode::Blink) {
        field.cursor.shown = true;
        restart = makeBlinkTimerCommand(field.cursor, now());
    }

    bringWindowUpToDate(field);
    // What batch makes of the two, without building a list for the usual case of one or none.
    if (cursorCommand && restart)
        return terminal::batch({std::move(cursorCommand), std::move(restart)});
    return cursorCommand ? std::move(cursorCommand) : std::move(restart);
}

terminal::Cmd blink() {
    return [] { return terminal::Msg(BlinkStartMsg{}); };
}

}  // namespace searchbox::field

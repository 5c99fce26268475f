#include "searchbox/field/text_input.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "field/edit_actions.h"
#include "field/editing.h"
#include "field/field_access.h"
#include "field/sanitise.h"
#include "field/suggestions.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/input/key_event.h"
#include "searchbox/text/utf8.h"

namespace searchbox::field {
namespace {

int clampToInt(std::int64_t n) {
    return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The field's shared settings with one change made: a copy of the block, put in place of the one
// other copies of the field may still hold.
template <class Change>
void changeShared(FieldState& field, Change change) {
    auto changed = std::make_shared<FieldShared>(*field.shared);
    change(*changed);
    field.shared = std::move(changed);
}

// A paste command's answer, text or failure, ends one of the pastes asked for.
void answerPaste(FieldState& field) {
    if (field.pastesAsked > 0) --field.pastesAsked;
}

}  // namespace

std::shared_ptr<const TextInput::Shared> TextInput::defaultShared() {
    static const auto defaults = std::make_shared<const Shared>();
    return defaults;
}

TextInput makeTextInput() {
    return {};
}

void setPrompt(TextInput& field, std::string text) {
    changeShared(state(field), [&](FieldShared& shared) { shared.prompt = std::move(text); });
}

std::string_view prompt(const TextInput& field) {
    return state(field).shared->prompt;
}

void setPlaceholder(TextInput& field, std::string text) {
    changeShared(state(field), [&](FieldShared& shared) { shared.placeholder = std::move(text); });
}

std::string_view placeholder(const TextInput& field) {
    return state(field).shared->placeholder;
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
    keepSuggestionChoice(s);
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
    changeShared(state(field), [&](FieldShared& shared) { shared.paste = std::move(paste); });
}

void setKeyMap(TextInput& field, KeyMap keys) {
    changeShared(state(field), [&](FieldShared& shared) { shared.keyMap = std::move(keys); });
}

const KeyMap& keyMap(const TextInput& field) {
    return state(field).shared->keyMap;
}

void setEchoMode(TextInput& field, EchoMode mode) {
    state(field).echoMode = mode;
}

EchoMode echoMode(const TextInput& field) {
    return state(field).echoMode;
}

void setEchoCharacter(TextInput& field, std::string_view utf8) {
    const std::u32string kept = sanitise(utf8, 1);
    if (!kept.empty()) state(field).echoCharacter = kept.front();
}

std::string echoCharacter(const TextInput& field) {
    std::string out;
    text::appendUtf8(out, state(field).echoCharacter);
    return out;
}

void setShowSuggestions(TextInput& field, bool shown) {
    FieldState& s = state(field);
    s.showSuggestions = shown;
    keepSuggestionChoice(s);
}

bool showSuggestions(const TextInput& field) {
    return state(field).showSuggestions;
}

void setSuggestions(TextInput& field, const std::vector<std::string>& list) {
    std::vector<std::u32string> sanitised;
    sanitised.reserve(list.size());
    for (const std::string& suggestion : list) sanitised.push_back(sanitise(suggestion));
    FieldState& s = state(field);
    changeShared(s, [&](FieldShared& shared) { shared.suggestions = std::move(sanitised); });
    s.suggestion = -1;  // a new list starts from its first match
    keepSuggestionChoice(s);
}

std::vector<std::string> suggestions(const TextInput& field) {
    const FieldState& s = state(field);
    std::vector<std::string> out;
    for (const std::u32string& suggestion : s.shared->suggestions)
        out.push_back(text::toUtf8(suggestion));
    return out;
}

std::vector<std::string> matchedSuggestions(const TextInput& field) {
    const FieldState& s = state(field);
    std::vector<std::string> out;
    for (const std::u32string& suggestion : s.shared->suggestions)
        if (suggestionMatches(s, suggestion)) out.push_back(text::toUtf8(suggestion));
    return out;
}

std::optional<std::string> currentSuggestion(const TextInput& field) {
    const std::u32string* chosen = chosenSuggestion(state(field));
    if (!chosen) return std::nullopt;
    return text::toUtf8(*chosen);
}

core::Cmd setCursorMode(TextInput& field, CursorMode mode) {
    return setCursorMode(state(field).cursor, mode, BlinkTimer::Clock::now());
}

void setValue(TextInput& field, std::string_view utf8) {
    FieldState& s = state(field);
    const std::size_t most =
        s.charLimit > 0 ? static_cast<std::size_t>(s.charLimit) : std::u32string::npos;
    s.value = sanitise(utf8, most);
    setCursor(s, length(s));
    keepSuggestionChoice(s);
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

const std::optional<core::Error>& error(const TextInput& field) {
    return state(field).err;
}

const Cursor& cursor(const TextInput& field) {
    return state(field).cursor;
}

bool focused(const TextInput& field) {
    return state(field).focused;
}

core::Cmd focus(TextInput& field) {
    FieldState& s = state(field);
    s.focused = true;
    return focusCursor(s.cursor, BlinkTimer::Clock::now());
}

std::pair<TextInput, core::Cmd> update(TextInput field, const core::Msg& msg) {
    core::Cmd command = updateInPlace(field, msg);
    return {std::move(field), std::move(command)};
}

core::Cmd updateInPlace(TextInput& input, const core::Msg& msg) {
    using core::msgAs;
    FieldState& field = state(input);
    // Keys first: they are most of the messages.
    const auto* key = msgAs<input::KeyEvent>(msg);
    const auto* pasteText = key ? nullptr : msgAs<PasteTextMsg>(msg);
    const auto* pasteError = key || pasteText ? nullptr : msgAs<PasteErrorMsg>(msg);
    // Counted whether or not the field takes the answer, so that the count never drifts.
    if (pasteText || pasteError) answerPaste(field);
    if (!field.focused) return {};

    // Accepting a suggestion is the first binding ("tab"), and passes the key on when there is
    // nothing to complete. A completion that moves the cursor restarts the blink as every move
    // does.
    const int before = field.pos;

    if (key) {
        if (const auto action = actionFor(field, *key)) {
            // An edit that answers with a command (the paste) is the field's whole answer.
            if (core::Cmd answer = perform(field, *action)) return answer;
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

    core::Cmd cursorCommand;
    if (!key) {
        auto [cursor, command] = updateCursor(std::move(field.cursor), msg, now());
        field.cursor = std::move(cursor);
        cursorCommand = std::move(command);
    }

    // A moved cursor is shown and its blink starts over, so it stays visible while it moves.
    core::Cmd restart;
    if (field.pos != before && field.cursor.mode == CursorMode::Blink) {
        field.cursor.shown = true;
        restart = makeBlinkTimerCommand(field.cursor, now());
    }

    bringWindowUpToDate(field);
    keepSuggestionChoice(field);
    // What batch makes of the two, without building a list for the usual case of one or none.
    if (cursorCommand && restart)
        return core::batch({std::move(cursorCommand), std::move(restart)});
    return cursorCommand ? std::move(cursorCommand) : std::move(restart);
}

core::Cmd blink() {
    return [] { return core::Msg(BlinkStartMsg{}); };
}

}  // namespace searchbox::field

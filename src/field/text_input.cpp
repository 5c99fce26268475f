#include "searchbox/field/text_input.h"

#include "field/editing.h"
#include "field/words.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/input/key_event.h"

namespace searchbox::field {
namespace {

// Carries out one bound action. The paste binding is handled by the caller.
void perform(TextInput& field, EditAction action) {
    switch (action) {
        case EditAction::DeleteWordBackward:
            deleteWordBackward(field);
            break;
        case EditAction::DeleteCharacterBackward:
            deleteCharacterBackward(field);
            break;
        case EditAction::WordBackward:
            moveWordBackward(field);
            break;
        case EditAction::CharacterBackward:
            setCursor(field, field.pos - 1);
            break;
        case EditAction::WordForward:
            moveWordForward(field);
            break;
        case EditAction::CharacterForward:
            setCursor(field, field.pos + 1);
            break;
        case EditAction::LineStart:
            setCursor(field, 0);
            break;
        case EditAction::DeleteCharacterForward:
            deleteCharacterForward(field);
            break;
        case EditAction::LineEnd:
            setCursor(field, length(field));
            break;
        case EditAction::DeleteAfterCursor:
            deleteAfterCursor(field);
            break;
        case EditAction::DeleteBeforeCursor:
            deleteBeforeCursor(field);
            break;
        case EditAction::Paste:
            break;
        case EditAction::DeleteWordForward:
            deleteWordForward(field);
            break;
        // Suggestions are never shown, so there is nothing to select.
        case EditAction::NextSuggestion:
        case EditAction::PreviousSuggestion:
            break;
    }
}

}  // namespace

TextInput makeTextInput() {
    return {};
}

void setPlaceholder(TextInput& field, std::string placeholder) {
    field.placeholder = std::move(placeholder);
}

void setWidth(TextInput& field, int width) {
    field.width = width;
}

void setCharLimit(TextInput& field, int limit) {
    field.charLimit = limit;
}

terminal::Cmd focus(TextInput& field) {
    field.focused = true;
    return focusCursor(field.cursor, BlinkTimer::Clock::now());
}

std::pair<TextInput, terminal::Cmd> update(TextInput field, const terminal::Msg& msg) {
    terminal::Cmd command = updateInPlace(field, msg);
    return {std::move(field), std::move(command)};
}

terminal::Cmd updateInPlace(TextInput& field, const terminal::Msg& msg) {
    using terminal::msgAs;
    if (!field.focused) return {};

    // Accepting a suggestion ("tab") would come first; suggestions are never shown, so "tab"
    // goes on to the bindings and inserts nothing.
    const int before = field.pos;

    if (const auto* key = msgAs<terminal::KeyEvent>(msg)) {
        const auto action = findAction(field.keyMap, *key);
        if (action == EditAction::Paste) {
            return field.paste ? field.paste(field.charLimit) : terminal::Cmd{};
        }
        if (action) {
            perform(field, *action);
        } else {
            insertText(field, key->text.view());
        }
    } else if (const auto* paste = msgAs<PasteTextMsg>(msg)) {
        insertText(field, paste->text);
    } else if (const auto* failure = msgAs<PasteErrorMsg>(msg)) {
        field.err = failure->error;
    }

    // The clock is read here, at most once, and only when a blink timer may start: the cursor
    // takes the time as a value.
    std::optional<BlinkTimer::Clock::time_point> readNow;
    const auto now = [&readNow] {
        if (!readNow) readNow = BlinkTimer::Clock::now();
        return *readNow;
    };

    terminal::Cmd cursorCommand;
    if (!msgAs<terminal::KeyEvent>(msg)) {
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

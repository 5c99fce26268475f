// The search field's key bindings as data: which key names trigger which editing action, tried
// in order. Knows nothing of how an action edits the field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_event.h"

namespace sb::field {

enum class EditAction {
    DeleteWordBackward,
    DeleteCharacterBackward,
    WordBackward,
    CharacterBackward,
    WordForward,
    CharacterForward,
    LineStart,
    DeleteCharacterForward,
    LineEnd,
    DeleteAfterCursor,
    DeleteBeforeCursor,
    Paste,
    DeleteWordForward,
    NextSuggestion,
    PreviousSuggestion,
};

struct KeyBinding {
    EditAction action;
    std::vector<std::string> keys;  // key names, compared byte for byte
};

using KeyMap = std::vector<KeyBinding>;

// The fifteen default bindings in the order in which they are tried.
KeyMap defaultKeyMap();

// The action of the first binding that holds the key's name, or none.
std::optional<EditAction> findAction(const KeyMap& keyMap, const terminal::KeyEvent& key);

}  // namespace sb::field

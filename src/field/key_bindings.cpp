#include "field/key_bindings.h"

namespace sb::field {

KeyMap defaultKeyMap() {
    return {
        {EditAction::DeleteWordBackward, {"alt+backspace", "ctrl+w"}},
        {EditAction::DeleteCharacterBackward, {"backspace", "ctrl+h"}},
        {EditAction::WordBackward, {"alt+left", "ctrl+left", "alt+b"}},
        {EditAction::CharacterBackward, {"left", "ctrl+b"}},
        {EditAction::WordForward, {"alt+right", "ctrl+right", "alt+f"}},
        {EditAction::CharacterForward, {"right", "ctrl+f"}},
        {EditAction::LineStart, {"home", "ctrl+a"}},
        {EditAction::DeleteCharacterForward, {"delete", "ctrl+d"}},
        {EditAction::LineEnd, {"end", "ctrl+e"}},
        {EditAction::DeleteAfterCursor, {"ctrl+k"}},
        {EditAction::DeleteBeforeCursor, {"ctrl+u"}},
        {EditAction::Paste, {"ctrl+v"}},
        {EditAction::DeleteWordForward, {"alt+delete", "alt+d"}},
        {EditAction::NextSuggestion, {"down", "ctrl+n"}},
        {EditAction::PreviousSuggestion, {"up", "ctrl+p"}},
    };
}

std::optional<EditAction> findAction(const KeyMap& keyMap, const terminal::KeyEvent& key) {
    for (const KeyBinding& binding : keyMap) {
        for (const std::string& name : binding.keys)
            if (terminal::keyNameIs(key, name)) return binding.action;
    }
    return std::nullopt;
}

}  // namespace sb::field

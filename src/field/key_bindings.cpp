/*
 * Finds the editing action for a key by comparing its name with the bound names in binding order,
 * so the first match wins. The constructor notes which name lengths occur, and findAction asks
 * mayHold about the key's length before it walks the list. The list is const once built, which
 * keeps those lengths in step with the names.
 */
#include "searchbox/field/key_bindings.h"

#include <utility>

namespace searchbox::field {

KeyMap::KeyMap(std::vector<KeyBinding> bindings) {
    List list{std::move(bindings)};
    for (const KeyBinding& binding : list.bindings) {
        for (const std::string& name : binding.keys) {
            if (name.size() < 64) {
                // "ctrl+w" has 6 characters and sets bit 6; shifting a 64-bit value by 64 or more
                // is undefined, hence the separate flag for longer names.
                list.shortLengths |= std::uint64_t{1} << name.size();
            } else {
                list.longNames = true;
            }
        }
    }
    list_ = std::make_shared<const List>(std::move(list));
}

bool KeyMap::mayHold(std::size_t nameLength) const {
    if (!list_) return false;
    if (nameLength >= 64) return list_->longNames;
    return (list_->shortLengths >> nameLength) & 1;
}

KeyMap defaultKeyMap() {
    return KeyMap({
        // Where Backspace sends Ctrl+H (qterminal), Alt+Backspace arrives as ESC Ctrl+H.
        {EditAction::DeleteWordBackward, {"alt+backspace", "alt+ctrl+h", "ctrl+w"}},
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
    });
}

std::optional<EditAction> findAction(const KeyMap& keyMap, const terminal::KeyEvent& key) {
    const std::size_t length = terminal::keyNameLength(key);
    // The shortest default name is "up", so under the default map a key with a one-character name
    // is turned away here without a string comparison.
    if (!keyMap.mayHold(length)) return std::nullopt;
    for (const KeyBinding& binding : keyMap) {
        for (const std::string& name : binding.keys)
            if (name.size() == length && terminal::keyNameIs(key, name)) return binding.action;
    }
    // With no action, updateInPlace inserts the key's text instead.
    return std::nullopt;
}

}  // namespace searchbox::field

#include "field/edit_actions.h"

#include "field/editing.h"
#include "field/key_map_lookup.h"
#include "field/suggestions.h"
#include "field/words.h"

namespace searchbox::field {
namespace {

// Most edits are made on the value and cursor alone and answer with no command of their own.
template <void (*edit)(FieldState&)>
core::Cmd only(FieldState& field) {
    edit(field);
    return {};
}

// At most one paste waits behind the one running: a key flood of Ctrl+V would otherwise queue a
// command, and later a clipboard read, for every key.
constexpr int kMostPastesAsked = 2;

core::Cmd askForPaste(FieldState& field) {
    if (!field.shared->paste || field.pastesAsked >= kMostPastesAsked) return {};
    core::Cmd command = field.shared->paste(field.charLimit);
    if (command) ++field.pastesAsked;
    return command;
}

}  // namespace

std::span<const EditRow> editRows() {
    // Where Backspace sends Ctrl+H (qterminal), Alt+Backspace arrives as ESC Ctrl+H.
    // Accepting a suggestion comes first, before every other binding a caller may add on Tab.
    static const std::vector<EditRow> rows = {
        {EditAction::AcceptSuggestion, {"tab"}, only<acceptSuggestion>},
        {EditAction::DeleteWordBackward,
         {"alt+backspace", "alt+ctrl+h", "ctrl+w"},
         only<deleteWordBackward>},
        {EditAction::DeleteCharacterBackward,
         {"backspace", "ctrl+h"},
         only<deleteCharacterBackward>},
        {EditAction::WordBackward, {"alt+left", "ctrl+left", "alt+b"}, only<moveWordBackward>},
        {EditAction::CharacterBackward, {"left", "ctrl+b"}, only<moveLeft>},
        {EditAction::WordForward, {"alt+right", "ctrl+right", "alt+f"}, only<moveWordForward>},
        {EditAction::CharacterForward, {"right", "ctrl+f"}, only<moveRight>},
        {EditAction::LineStart, {"home", "ctrl+a"}, only<moveToStart>},
        {EditAction::DeleteCharacterForward, {"delete", "ctrl+d"}, only<deleteCharacterForward>},
        {EditAction::LineEnd, {"end", "ctrl+e"}, only<moveToEnd>},
        {EditAction::DeleteAfterCursor, {"ctrl+k"}, only<deleteAfterCursor>},
        {EditAction::DeleteBeforeCursor, {"ctrl+u"}, only<deleteBeforeCursor>},
        {EditAction::Paste, {"ctrl+v"}, askForPaste},
        {EditAction::DeleteWordForward, {"alt+delete", "alt+d"}, only<deleteWordForward>},
        {EditAction::NextSuggestion, {"down", "ctrl+n"}, only<selectNextSuggestion>},
        {EditAction::PreviousSuggestion, {"up", "ctrl+p"}, only<selectPreviousSuggestion>},
    };
    return rows;
}

const EditAction* actionFor(const FieldState& field, const input::KeyEvent& key) {
    if (!KeyMapLookup::mayHold(field.shared->keyMap, key)) return nullptr;
    const std::size_t length = input::keyNameLength(key);
    for (const KeyBinding& binding : field.shared->keyMap) {
        for (const std::string& name : binding.keys) {
            if (name.size() != length || !input::keyNameIs(key, name)) continue;
            const bool nothingToComplete =
                binding.action == EditAction::AcceptSuggestion && suggestionRest(field).empty();
            if (!nothingToComplete) return &binding.action;
            break;  // on to the bindings after it
        }
    }
    return nullptr;
}

core::Cmd perform(FieldState& field, EditAction action) {
    for (const EditRow& row : editRows())
        if (row.action == action) return row.edit(field);
    return {};  // a value that names no action
}

}  // namespace searchbox::field

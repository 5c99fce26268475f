// The search field's key bindings as data: which key names trigger which editing action, tried
// in order. Knows nothing of how an action edits the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/input/key_event.h"

namespace searchbox::field {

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
    AcceptSuggestion,
};

struct KeyBinding {
    EditAction action;
    std::vector<std::string> keys;  // key names, compared byte for byte
};

class KeyMap;
// The action of the first binding that holds the key's name, or none.
std::optional<EditAction> findAction(const KeyMap& keyMap, const input::KeyEvent& key);

// The bindings in the order they are tried. Copies share one list that never changes, so that
// copying the field, which every Update does, copies no binding.
class KeyMap {
  public:
    KeyMap() = default;
    explicit KeyMap(std::vector<KeyBinding> bindings);

    std::size_t size() const { return list_ ? list_->bindings.size() : 0; }
    const KeyBinding* begin() const { return list_ ? list_->bindings.data() : nullptr; }
    const KeyBinding* end() const { return begin() + size(); }

  private:
    // Whether some binding may hold the key's name: most keys, typed words above all, are ruled
    // out by their name's length and its first and last bytes, without a name compared. For the
    // look-ups of the field itself.
    bool mayHold(const input::KeyEvent& key) const;
    friend std::optional<EditAction> findAction(const KeyMap& keyMap, const input::KeyEvent& key);
    friend struct KeyMapLookup;

    struct List {
        std::vector<KeyBinding> bindings;
        std::uint64_t shortLengths = 0;  // bit n: a name of n bytes, for n below 64
        bool longNames = false;          // a name of 64 bytes or more
        // A bit for each name's length, first byte and last byte together, folded into 256.
        std::uint64_t nameEnds[4] = {};
    };
    std::shared_ptr<const List> list_;
};

// The default bindings, one for each action, in the order in which they are tried.
KeyMap defaultKeyMap();

}  // namespace searchbox::field

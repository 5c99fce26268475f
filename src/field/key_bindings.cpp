#include "searchbox/field/key_bindings.h"

#include <utility>

#include "field/edit_actions.h"

namespace searchbox::field {

KeyMap::KeyMap(std::vector<KeyBinding> bindings) {
    List list{std::move(bindings)};
    for (const KeyBinding& binding : list.bindings) {
        for (const std::string& name : binding.keys) {
            if (name.size() < 64) {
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
    std::vector<KeyBinding> bindings;
    for (const EditRow& row : editRows()) bindings.push_back({row.action, row.keys});
    return KeyMap(std::move(bindings));
}

std::optional<EditAction> findAction(const KeyMap& keyMap, const input::KeyEvent& key) {
    const std::size_t length = input::keyNameLength(key);
    if (!keyMap.mayHold(length)) return std::nullopt;
    for (const KeyBinding& binding : keyMap) {
        for (const std::string& name : binding.keys)
            if (name.size() == length && input::keyNameIs(key, name)) return binding.action;
    }
    return std::nullopt;
}

}  // namespace searchbox::field

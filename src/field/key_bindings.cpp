/*
 * Builds a key map from its bindings together with a small summary of their key names: which
 * lengths occur, and a 256-bit set hashed from length, first byte and last byte. A lookup asks the
 * summary first, so most unbound keys are turned away without comparing any strings. The summary
 * may let through a key that no binding holds, but must not refuse one that is bound, so the
 * constructor and mayHold have to hash alike.
 */
#include "searchbox/field/key_bindings.h"

#include <string_view>
#include <utility>

#include "field/edit_actions.h"

namespace searchbox::field {

namespace {

// Where a name of this length, first byte and last byte falls among the 256 bits of nameEnds.
std::size_t nameEndsBit(std::size_t length, unsigned char first, unsigned char last) {
    // For "tab": 3 * 131 + 116 * 31 + 98 = 4087, and 4087 & 255 = 247, which is bit 55 of the
    // fourth word.
    return (length * 131 + std::size_t{first} * 31 + last) & 255;
}

// A key's name's first and last bytes, from the pieces keyNameIs compares it by; both 0 for an
// empty name.
std::pair<unsigned char, unsigned char> nameEnds(const input::KeyEvent& key) {
    std::string_view own;
    if (key.kind == input::KeyKind::Text) {
        own = key.text.view();
        // A pasted text's name is bracketed, so its ends don't depend on the text; with Alt it
        // begins with the "a" of "alt+".
        if (key.paste) return {key.alt ? 'a' : '[', ']'};
        if (own.empty()) return {key.alt ? 'a' : 0, key.alt ? '+' : 0};
    } else {
        own = input::kindName(key.kind);
        if (own.empty()) return {0, 0};  // a kind without a name has the empty name, Alt or not
    }
    return {key.alt ? 'a' : static_cast<unsigned char>(own.front()),
            static_cast<unsigned char>(own.back())};
}

}  // namespace

KeyMap::KeyMap(std::vector<KeyBinding> bindings) {
    List list{std::move(bindings)};
    for (const KeyBinding& binding : list.bindings) {
        for (const std::string& name : binding.keys) {
            // Shifting a 64-bit value by 64 or more is undefined, so longer names share one flag.
            if (name.size() < 64) {
                list.shortLengths |= std::uint64_t{1} << name.size();
            } else {
                list.longNames = true;
            }
            const std::size_t bit =
                name.empty() ? nameEndsBit(0, 0, 0)
                             : nameEndsBit(name.size(), static_cast<unsigned char>(name.front()),
                                           static_cast<unsigned char>(name.back()));
            list.nameEnds[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }
    list_ = std::make_shared<const List>(std::move(list));
}

bool KeyMap::mayHold(const input::KeyEvent& key) const {
    if (!list_) return false;
    const std::size_t length = input::keyNameLength(key);
    if (length >= 64 ? !list_->longNames : ((list_->shortLengths >> length) & 1) == 0) return false;
    const auto [first, last] = nameEnds(key);
    const std::size_t bit = nameEndsBit(length, first, last);
    return (list_->nameEnds[bit / 64] >> (bit % 64)) & 1;
}

// The first binding in list order wins when two hold the same name. Unlike actionFor, this takes
// no account of whether there is a suggestion to accept.
std::optional<EditAction> findAction(const KeyMap& keyMap, const input::KeyEvent& key) {
    if (!keyMap.mayHold(key)) return std::nullopt;
    const std::size_t length = input::keyNameLength(key);
    for (const KeyBinding& binding : keyMap) {
        for (const std::string& name : binding.keys)
            if (name.size() == length && input::keyNameIs(key, name)) return binding.action;
    }
    return std::nullopt;
}

KeyMap defaultKeyMap() {
    std::vector<KeyBinding> bindings;
    // Row order becomes binding order, and so the order of precedence.
    for (const EditRow& row : editRows()) bindings.push_back({row.action, row.keys});
    return KeyMap(std::move(bindings));
}

}  // namespace searchbox::field

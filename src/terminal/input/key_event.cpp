/*
 * Gives keys their names, and compares or measures a name without building it. keyName() sets the
 * form: "alt+" in front, square brackets around a paste, and an empty name for a kind that has
 * none. keyNameIs() and keyNameLength() follow the same rules separately, so a change to one must
 * be made in all three.
 */
#include "searchbox/input/key_event.h"

#include <array>

#include "searchbox/input/mapped_bytes.h"

namespace searchbox::terminal {
namespace {

// clang-format off
constexpr std::array<std::string_view, 32> kControlNames = {
    "ctrl+@", "ctrl+a", "ctrl+b", "ctrl+c", "ctrl+d", "ctrl+e", "ctrl+f", "ctrl+g",
    "ctrl+h", "tab",    "ctrl+j", "ctrl+k", "ctrl+l", "enter",  "ctrl+n", "ctrl+o",
    "ctrl+p", "ctrl+q", "ctrl+r", "ctrl+s", "ctrl+t", "ctrl+u", "ctrl+v", "ctrl+w",
    "ctrl+x", "ctrl+y", "ctrl+z", "esc",    "ctrl+\\", "ctrl+]", "ctrl+^", "ctrl+_",
};

// Names of the kinds -2 down to -53, in code order.
constexpr std::array<std::string_view, 52> kSpecialNames = {
    "up",          "down",          "right",          "left",            "shift+tab",
    "home",        "end",           "pgup",           "pgdown",          "ctrl+pgup",
    "ctrl+pgdown", "delete",        "insert",         " ",               "ctrl+up",
    "ctrl+down",   "ctrl+right",    "ctrl+left",      "ctrl+home",       "ctrl+end",
    "shift+up",    "shift+down",    "shift+right",    "shift+left",      "shift+home",
    "shift+end",   "ctrl+shift+up", "ctrl+shift+down", "ctrl+shift+left", "ctrl+shift+right",
    "ctrl+shift+home", "ctrl+shift+end",
    "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10",
    "f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20",
};
// clang-format on

}  // namespace

// Held through a shared pointer to const, so copies of the text can share the mapped bytes instead
// of duplicating them.
KeyText::KeyText(MappedBytes&& mapped)
    : mapped_(std::make_shared<const MappedBytes>(std::move(mapped))) {}

// The view points into this object or its mapped bytes, so it must not outlive them.
std::string_view KeyText::view() const {
    return mapped_ ? mapped_->view() : std::string_view(inPlace_);
}

std::string_view kindName(KeyKind kind) {
    const int code = static_cast<int>(kind);
    // Codes 0 to 31 index the table directly: 9 gives "tab", 27 gives "esc".
    if (code >= 0 && code < static_cast<int>(kControlNames.size())) return kControlNames[code];
    if (code == 127) return "backspace";
    // Maps -2 to index 0 ("up"), -34 to 32 ("f1") and -53 to 51 ("f20"). The order of the table
    // must therefore match the codes.
    if (code <= -2 && code >= -53) return kSpecialNames[static_cast<std::size_t>(-code - 2)];
    return {};
}

std::string keyName(const KeyEvent& key) {
    std::string name;
    if (key.kind == KeyKind::Text) {
        if (key.alt) name = "alt+";
        // The brackets keep a pasted "enter" apart from the name of the Enter key.
        if (key.paste) name += '[';
        name += key.text.view();
        if (key.paste) name += ']';
        return name;
    }
    const std::string_view own = kindName(key.kind);
    // A kind without a name stays empty even with alt, instead of giving a bare "alt+".
    if (own.empty()) return name;
    if (key.alt) name = "alt+";
    name += own;
    return name;
}

bool keyNameIs(const KeyEvent& key, std::string_view name) {
    // Cuts the prefix off `name` when it matches, so each check goes on with what is left.
    const auto takePrefix = [&name](std::string_view prefix) {
        if (!name.starts_with(prefix)) return false;
        name.remove_prefix(prefix.size());
        return true;
    };
    if (key.kind == KeyKind::Text) {
        if (key.alt && !takePrefix("alt+")) return false;
        if (key.paste) {
            // The opening bracket is already gone when the end is tested, so a lone "[" or "]"
            // doesn't match an empty paste.
            if (!takePrefix("[") || !name.ends_with(']')) return false;
            name.remove_suffix(1);
        }
        return name == key.text.view();
    }
    const std::string_view own = kindName(key.kind);
    if (own.empty()) return name.empty();
    if (key.alt && !takePrefix("alt+")) return false;
    return name == own;
}

// The 4 is for "alt+" and the 2 for the brackets: "ab" pasted with alt is "alt+[ab]", 4 + 2 + 2 =
// 8 bytes.
std::size_t keyNameLength(const KeyEvent& key) {
    const std::size_t alt = key.alt ? 4 : 0;
    if (key.kind == KeyKind::Text) return alt + (key.paste ? 2 : 0) + key.text.size();
    const std::string_view own = kindName(key.kind);
    return own.empty() ? 0 : alt + own.size();
}

}  // namespace searchbox::terminal

/*
 * Turns key events into printable names and checks names against events. A table built at compile
 * time from kKeyKinds gives each kind's name through kindName, which the three key-name functions
 * share. keyName builds the string, while keyNameIs and keyNameLength work out the same form piece
 * by piece without building it. A change to the prefix, the brackets or the unnamed case must
 * therefore be made in all three.
 */
#include "searchbox/input/key_event.h"

#include <algorithm>
#include <array>

#include "searchbox/input/mapped_bytes.h"

namespace searchbox::input {
namespace {

// The names by code, worked out from the list of kinds by the compiler, so that a name is one
// index away and no range of codes is spelt out here.
constexpr int kLowestCode = [] {
    // Starting from 0 keeps code 0 inside the range even if no row has it.
    int lowest = 0;
    for (const KeyKindName& entry : kKeyKinds)
        lowest = std::min(lowest, static_cast<int>(entry.kind));
    return lowest;
}();

constexpr int kHighestCode = [] {
    int highest = 0;
    for (const KeyKindName& entry : kKeyKinds)
        highest = std::max(highest, static_cast<int>(entry.kind));
    return highest;
}();

constexpr auto kNamesByCode = [] {
    // Codes in the range that no row fills keep an empty view, so kindName answers for a gap as it
    // does for a code out of range.
    std::array<std::string_view, kHighestCode - kLowestCode + 1> names{};
    for (const KeyKindName& entry : kKeyKinds)
        names[static_cast<std::size_t>(static_cast<int>(entry.kind) - kLowestCode)] = entry.name;
    return names;
}();

// Each kind once, each named kind with a name of its own: a row copied and not edited fails here.
constexpr bool kindsAndNamesDistinct() {
    for (std::size_t i = 0; i < kKeyKinds.size(); ++i) {
        for (std::size_t j = i + 1; j < kKeyKinds.size(); ++j) {
            if (kKeyKinds[i].kind == kKeyKinds[j].kind) return false;
            if (!kKeyKinds[i].name.empty() && kKeyKinds[i].name == kKeyKinds[j].name) return false;
        }
    }
    return true;
}
static_assert(kindsAndNamesDistinct(), "a kind or a name stands twice in kKeyKinds");

}  // namespace

// Takes over the mapping without copying its bytes; `mapped` is left empty.
KeyText::KeyText(MappedBytes&& mapped)
    : mapped_(std::make_shared<const MappedBytes>(std::move(mapped))) {}

std::string_view KeyText::view() const {
    return mapped_ ? mapped_->view() : std::string_view(inPlace_);
}

std::string_view kindName(KeyKind kind) {
    const int code = static_cast<int>(kind);
    if (code < kLowestCode || code > kHighestCode) return {};
    return kNamesByCode[static_cast<std::size_t>(code - kLowestCode)];
}

std::string keyName(const KeyEvent& key) {
    std::string name;
    if (key.kind == KeyKind::Text) {
        if (key.alt) name = "alt+";
        if (key.paste) name += '[';
        name += key.text.view();
        if (key.paste) name += ']';
        return name;
    }
    const std::string_view own = kindName(key.kind);
    // Comes before the Alt prefix, so an unnamed kind gives "" and never a bare "alt+".
    if (own.empty()) return name;
    if (key.alt) name = "alt+";
    name += own;
    return name;
}

bool keyNameIs(const KeyEvent& key, std::string_view name) {
    // Shortens `name` itself, so each later check sees only what is left.
    const auto takePrefix = [&name](std::string_view prefix) {
        if (!name.starts_with(prefix)) return false;
        name.remove_prefix(prefix.size());
        return true;
    };
    if (key.kind == KeyKind::Text) {
        if (key.alt && !takePrefix("alt+")) return false;
        if (key.paste) {
            // The opening bracket is gone before the closing one is sought, so a lone "[" fails.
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

std::size_t keyNameLength(const KeyEvent& key) {
    // 4 is the length of "alt+": an Alt paste of "hi" gives 4 + 2 + 2 = 8, as in "alt+[hi]".
    const std::size_t alt = key.alt ? 4 : 0;
    if (key.kind == KeyKind::Text) return alt + (key.paste ? 2 : 0) + key.text.size();
    const std::string_view own = kindName(key.kind);
    return own.empty() ? 0 : alt + own.size();
}

}  // namespace searchbox::input

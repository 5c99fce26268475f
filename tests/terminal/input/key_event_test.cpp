// Key names: comparing a name, or taking its length, without building it agrees with building
// it. Key texts: in place or in mapped memory, compared and copied as plain values.
#include "searchbox/input/key_event.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/input/mapped_bytes.h"

namespace searchbox::input {
namespace {

std::vector<KeyEvent> sampleEvents() {
    std::vector<KeyEvent> events;
    for (const auto& [kind, name] : kKeyKinds) {
        if (kind == KeyKind::Text) continue;
        const std::string text = kind == KeyKind::Space ? " " : "";
        events.push_back({kind, text, false, false});
        events.push_back({kind, text, true, false});
    }
    for (const std::string text : {"q", "qq", "ctrl+c", "é", "[x]", "alt+b", ""}) {
        events.push_back({KeyKind::Text, text, false, false});
        events.push_back({KeyKind::Text, text, true, false});
        events.push_back({KeyKind::Text, text, false, true});
    }
    return events;
}

TEST(KeyNameIs, AgreesWithTheBuiltNameForEveryKindAndFlag) {
    const std::vector<KeyEvent> events = sampleEvents();
    for (const KeyEvent& event : events) {
        const std::string name = keyName(event);
        EXPECT_TRUE(keyNameIs(event, name)) << "'" << name << "'";
        // Every other event's name is compared too, so near misses ("alt+" added or dropped,
        // brackets, a longer text) are all tried.
        for (const KeyEvent& other : events) {
            const std::string otherName = keyName(other);
            // The built names decide the expected answer, not the events, since different events
            // may build the same name.
            EXPECT_EQ(keyNameIs(event, otherName), otherName == name)
                << "'" << name << "' against '" << otherName << "'";
        }
        EXPECT_EQ(keyNameIs(event, name + "x"), false) << name;
        // On an empty name, substr(1) would throw std::out_of_range.
        if (!name.empty()) {
            EXPECT_FALSE(keyNameIs(event, name.substr(1))) << name;
        }
        EXPECT_EQ(keyNameLength(event), name.size()) << "'" << name << "'";
    }
}

// Spot checks of the codes and names that terminals, scripts and bindings rely on, and the rule of
// the control bytes: a kind that moved or was renamed fails here.
TEST(KeyKinds, KeepTheirCodesAndNames) {
    struct Case {
        int code;
        std::string_view name;
    };
    const std::vector<Case> cases = {
        {0, "ctrl+@"},
        {9, "tab"},
        {13, "enter"},
        {27, "esc"},
        {28, "ctrl+\\"},
        {29, "ctrl+]"},
        {30, "ctrl+^"},
        {31, "ctrl+_"},
        {127, "backspace"},
        {-1, ""},
        {-2, "up"},
        {-5, "left"},
        {-6, "shift+tab"},
        {-7, "home"},
        {-9, "pgup"},
        {-12, "ctrl+pgdown"},
        {-13, "delete"},
        {-14, "insert"},
        {-15, " "},
        {-16, "ctrl+up"},
        {-21, "ctrl+end"},
        {-22, "shift+up"},
        {-27, "shift+end"},
        {-28, "ctrl+shift+up"},
        {-30, "ctrl+shift+left"},
        {-31, "ctrl+shift+right"},
        {-33, "ctrl+shift+end"},
        {-34, "f1"},
        {-45, "f12"},
        {-53, "f20"},
    };
    for (const Case& c : cases) EXPECT_EQ(kindName(static_cast<KeyKind>(c.code)), c.name) << c.code;
    for (int byte = 1; byte <= 26; ++byte) {
        if (byte == 9 || byte == 13) continue;
        EXPECT_EQ(kindName(static_cast<KeyKind>(byte)),
                  "ctrl+" + std::string(1, static_cast<char>('a' + byte - 1)));
    }
}

// The list is the only place a name comes from: every code outside it has none, every kind in
// it but text has one, and looking a name up gives its own kind back.
TEST(KeyKinds, TheListIsWhereEveryNameComesFrom) {
    std::vector<bool> listed(1 << 16);
    for (const auto& [kind, name] : kKeyKinds) {
        listed[static_cast<std::uint16_t>(kind)] = true;
        EXPECT_EQ(kindName(kind), name);
        EXPECT_EQ(name.empty(), kind == KeyKind::Text) << static_cast<int>(kind);
    }
    for (int code = -32768; code <= 32767; ++code) {
        if (listed[static_cast<std::uint16_t>(code)]) continue;
        EXPECT_EQ(kindName(static_cast<KeyKind>(code)), "") << code;
    }
    EXPECT_EQ(kKeyKindCount, static_cast<int>(kKeyKinds.size()));
}

TEST(KeyNameIs, KindsWithoutANameHaveTheEmptyName) {
    const KeyEvent nameless{static_cast<KeyKind>(100), "", true, false};
    EXPECT_EQ(keyName(nameless), "");
    EXPECT_TRUE(keyNameIs(nameless, ""));
    EXPECT_FALSE(keyNameIs(nameless, "alt+"));
    EXPECT_EQ(keyNameLength(nameless), 0u);
}

// The mapping has a single owner, so it is moved into the KeyText that is returned.
KeyText mappedText(std::string_view bytes) {
    MappedBytes mapped;
    mapped.append(bytes);
    return KeyText(std::move(mapped));
}

TEST(KeyText, ComparesByItsCharactersWhereverTheyLive) {
    const std::string long_(100000, 'x');
    EXPECT_EQ(mappedText(long_), KeyText(long_));
    EXPECT_EQ(mappedText("abc"), KeyText("abc"));
    EXPECT_FALSE(mappedText("abc") == KeyText("abd"));
    EXPECT_EQ(mappedText(""), KeyText());
    EXPECT_TRUE(mappedText("").empty());
    EXPECT_EQ(mappedText(long_).size(), long_.size());

    const KeyEvent pasted{KeyKind::Text, mappedText("q"), false, true};
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(pasted, (KeyEvent{KeyKind::Text, "q", false, true}));
    EXPECT_EQ(keyName(pasted), "[q]");
    EXPECT_TRUE(keyNameIs(pasted, "[q]"));
}

TEST(KeyText, ACopyOutlivesTheOriginal) {
    const std::string bytes = "pasted \xc3\xa9 text " + std::string(50000, 'y');
    std::optional<KeyEvent> original(KeyEvent{KeyKind::Text, mappedText(bytes), false, true});
    KeyEvent copy = *original;
    KeyEvent assigned;
    assigned = *original;
    // Destroys the source event, so a copy that merely pointed into its mapping would now dangle.
    original.reset();
    EXPECT_TRUE(copy.text.view() == bytes);
    EXPECT_EQ(copy, assigned);
    assigned.text = "short";  // replaced whole; the copy keeps its own
    EXPECT_TRUE(copy.text.view() == bytes);
    EXPECT_EQ(assigned.text, KeyText("short"));
}

}  // namespace
}  // namespace searchbox::input

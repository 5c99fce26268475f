// Key names: comparing a name, or taking its length, without building it agrees with building
// it. Key texts: in place or in mapped memory, compared and copied as plain values.
#include "searchbox/input/key_event.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "searchbox/input/mapped_bytes.h"

namespace searchbox::terminal {
namespace {

// Builds a set of key events and checks on them that the functions answering about a key's name
// without building it agree with the string keyName builds. The first test pairs each sampled
// event with the name of every other, so one sample list serves both as subjects and as near
// misses. The later tests build key texts in mapped memory and check that equality, naming and
// copying do not depend on where the characters are stored.
std::vector<KeyEvent> sampleEvents() {
    std::vector<KeyEvent> events;
    for (int code = -53; code <= 127; ++code) {
        const auto kind = static_cast<KeyKind>(code);
        // Text is left out here because its name depends on the text it carries, which the second
        // loop varies.
        if (kind == KeyKind::Text) continue;
        const std::string text = kind == KeyKind::Space ? " " : "";
        events.push_back({kind, text, false, false});
        events.push_back({kind, text, true, false});
    }
    // Some texts imitate the marks a name can contain: "[x]" has the brackets of a pasted text,
    // "alt+b" the prefix of the Alt flag.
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
}  // namespace searchbox::terminal

// Key names: comparing a name, or taking its length, without building it agrees with building
// it.
#include "terminal/input/key_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sb::terminal {
namespace {

std::vector<KeyEvent> sampleEvents() {
    std::vector<KeyEvent> events;
    for (int code = -53; code <= 127; ++code) {
        const auto kind = static_cast<KeyKind>(code);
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
            EXPECT_EQ(keyNameIs(event, otherName), otherName == name)
                << "'" << name << "' against '" << otherName << "'";
        }
        EXPECT_EQ(keyNameIs(event, name + "x"), false) << name;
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

}  // namespace
}  // namespace sb::terminal

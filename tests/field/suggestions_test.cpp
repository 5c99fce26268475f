// The field's suggestions: which ones match, choosing among them with the next and previous keys,
// completing with Tab, the character limit, sanitising, and a field with suggestions off acting
// as if it had none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "field/field_test_helpers.h"
#include "searchbox/field/text_input.h"

namespace searchbox::field {
namespace {

using core::Msg;
using style::ColourLevel;
using testing::key;
using testing::press;
using testing::searchField;
using testing::valueOf;

const std::vector<std::string> kFruit = {"apple", "Apricot", "banana", "apricot", "ap"};

// The search field holding `text` with the cursor at its end, suggestions shown from `list`.
TextInput suggesting(const std::string& text, const std::vector<std::string>& list = kFruit) {
    TextInput field = searchField(text, static_cast<int>(text.size()));
    setSuggestions(field, list);
    setShowSuggestions(field, true);
    return field;
}

TEST(Suggestions, MatchTheValuesBeginningCaseAndAll) {
    struct Case {
        std::string value;
        std::vector<std::string> matched;
    };
    const std::vector<Case> cases = {
        {"ap", {"apple", "apricot", "ap"}},
        {"Ap", {"Apricot"}},
        {"apr", {"apricot"}},
        {"apricot", {"apricot"}},
        {"apples", {}},
        {"b", {"banana"}},
        {"", {}},  // the placeholder stays until something is typed
    };
    for (const Case& c : cases) {
        const TextInput field = suggesting(c.value);
        EXPECT_EQ(matchedSuggestions(field), c.matched) << c.value;
        const std::optional<std::string> first =
            c.matched.empty() ? std::nullopt : std::optional(c.matched.front());
        EXPECT_EQ(currentSuggestion(field), first) << c.value;
    }
}

// The next and previous keys walk the matches in the list's order and wrap round at both ends;
// keys that are no suggestion keys keep the choice.
TEST(Suggestions, NextAndPreviousWalkTheMatchesAndWrapRound) {
    struct Case {
        std::vector<std::string> keys;
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {{}, "apple"},
        {{"down"}, "apricot"},
        {{"ctrl+n"}, "apricot"},
        {{"down", "down"}, "ap"},
        {{"down", "down", "down"}, "apple"},
        {{"up"}, "ap"},
        {{"ctrl+p"}, "ap"},
        {{"up", "up"}, "apricot"},
        {{"down", "up"}, "apple"},
        {{"down", "left", "home", "end"}, "apricot"},
    };
    for (const Case& c : cases) {
        const TextInput field = press(suggesting("ap"), c.keys);
        EXPECT_EQ(currentSuggestion(field), c.chosen) << ::testing::PrintToString(c.keys);
        EXPECT_EQ(valueOf(field), "ap");
    }
    // A single match stays chosen; no match leaves nothing to choose.
    EXPECT_EQ(currentSuggestion(press(suggesting("b"), {"down", "up", "up"})), "banana");
    EXPECT_EQ(currentSuggestion(press(suggesting("x"), {"down", "up"})), std::nullopt);
}

TEST(Suggestions, TabCompletesTheChosenMatchAndPutsTheCursorAtItsEnd) {
    struct Case {
        std::string value;
        int pos;
        std::vector<std::string> keys;
        std::string expectedValue;
        int expectedPos;
    };
    const std::vector<Case> cases = {
        {"ap", 2, {"tab"}, "apple", 5},
        {"ap", 2, {"down", "tab"}, "apricot", 7},
        {"ap", 0, {"tab"}, "apple", 5},  // the cursor need not stand at the end
        {"apr", 3, {"tab", "tab"}, "apricot", 7},
        {"x", 1, {"tab"}, "x", 1},          // no match: Tab inserts nothing
        {"ap", 2, {"up", "tab"}, "ap", 2},  // the match equal to the value adds nothing
    };
    for (const Case& c : cases) {
        TextInput field = suggesting(c.value);
        setPosition(field, c.pos);
        field = press(std::move(field), c.keys);
        EXPECT_EQ(valueOf(field), c.expectedValue) << c.value << " " << c.pos;
        EXPECT_EQ(position(field), c.expectedPos) << c.value << " " << c.pos;
    }
}

// Accepting is tried before every other binding, and a Tab with nothing to complete goes on to
// them: a caller that also binds Tab keeps that binding's edit.
TEST(Suggestions, TabWithNothingToCompleteGoesOnToTheOtherBindings) {
    const KeyMap defaults = keyMap(makeTextInput());
    std::vector<KeyBinding> bindings(defaults.begin(), defaults.end());
    bindings.push_back({EditAction::LineEnd, {"tab"}});
    const auto withTabAtTheEnd = [&bindings](TextInput field) {
        setKeyMap(field, KeyMap(bindings));
        setPosition(field, 0);
        return field;
    };
    const TextInput completed = press(withTabAtTheEnd(suggesting("ap")), {"tab"});
    EXPECT_EQ(valueOf(completed), "apple");
    EXPECT_EQ(position(completed), 5);
    for (const TextInput& field :
         {suggesting("xy"), suggesting("ap", {"ap"}), searchField("ap", 2)}) {
        const TextInput moved = press(withTabAtTheEnd(field), {"tab"});
        EXPECT_EQ(valueOf(moved), valueOf(field));
        EXPECT_EQ(position(moved), 2);
    }
}

// The completion moves the cursor, so the cursor shows and its blink starts over.
TEST(Suggestions, ACompletionRestartsTheBlink) {
    TextInput field = suggesting("ap");
    state(field).cursor.shown = false;
    auto [completed, command] = update(field, Msg(key("tab")));
    EXPECT_TRUE(command);
    EXPECT_TRUE(cursor(completed).shown);
    EXPECT_EQ(cursor(completed).tag, cursor(field).tag + 1);
}

TEST(Suggestions, TypingKeepsTheChoiceWhileItStillMatches) {
    const TextInput chosen = press(suggesting("a"), {"down"});
    ASSERT_EQ(currentSuggestion(chosen), "apricot");
    EXPECT_EQ(currentSuggestion(press(chosen, {"p"})), "apricot");
    // Once it no longer matches, the first match is chosen, and stays so on the way back.
    const TextInput lost = press(chosen, {"b"});
    EXPECT_EQ(currentSuggestion(lost), std::nullopt);
    EXPECT_EQ(currentSuggestion(press(lost, {"backspace"})), "apple");
    EXPECT_EQ(currentSuggestion(press(chosen, {"backspace"})), std::nullopt);
}

TEST(Suggestions, ANewListStartsFromItsFirstMatch) {
    TextInput field = press(suggesting("ap"), {"down", "down"});
    ASSERT_EQ(currentSuggestion(field), "ap");
    setSuggestions(field, {"zebra", "apron", "apex"});
    EXPECT_EQ(currentSuggestion(field), "apron");
    EXPECT_EQ(suggestions(field), (std::vector<std::string>{"zebra", "apron", "apex"}));
}

TEST(Suggestions, TheCompletionIsCutAtTheCharacterLimit) {
    TextInput field = suggesting("ap", {"apricots and cream"});
    setCharLimit(field, 7);
    field = press(std::move(field), {"tab"});
    EXPECT_EQ(valueOf(field), "apricot");
    EXPECT_EQ(position(field), 7);
    // The full value is still the suggestion's beginning: nothing more to add.
    EXPECT_EQ(currentSuggestion(field), "apricots and cream");
    EXPECT_EQ(valueOf(press(field, {"tab"})), "apricot");
}

// A suggestion enters the value when completed, so it keeps the value's rules.
TEST(Suggestions, TheListIsSanitisedAsAValueIs) {
    TextInput field = suggesting("a", {"a\tb\r\nc\x1b[1m\xff", "a\u202eevil"});
    EXPECT_EQ(suggestions(field), (std::vector<std::string>{"a b  c[1m", "aevil"}));
    field = press(std::move(field), {"down", "tab"});
    EXPECT_EQ(valueOf(field), "aevil");
}

// With suggestions off, the default, a list changes nothing: the keys and the line are as in a
// field without one.
TEST(Suggestions, OffTheyChangeNothing) {
    TextInput field = searchField("ap", 2);
    setSuggestions(field, kFruit);
    EXPECT_FALSE(showSuggestions(field));
    EXPECT_EQ(matchedSuggestions(field), std::vector<std::string>{});
    EXPECT_EQ(currentSuggestion(field), std::nullopt);
    const std::vector<std::string> keys = {"down", "ctrl+n", "up", "ctrl+p", "tab"};
    const TextInput pressed = press(field, keys);
    const TextInput plain = press(searchField("ap", 2), keys);
    EXPECT_EQ(valueOf(pressed), "ap");
    EXPECT_EQ(position(pressed), 2);
    for (const ColourLevel level : {ColourLevel::None, ColourLevel::Ansi16, ColourLevel::Ansi256})
        EXPECT_EQ(view(pressed, level), view(plain, level));

    // Turned off after a choice, nothing is chosen any more.
    TextInput shown = press(suggesting("ap"), {"down"});
    setShowSuggestions(shown, false);
    EXPECT_EQ(currentSuggestion(shown), std::nullopt);
    EXPECT_EQ(valueOf(press(shown, {"tab"})), "ap");
}

}  // namespace
}  // namespace searchbox::field

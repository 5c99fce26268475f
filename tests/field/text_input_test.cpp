// The search field's editing: every default binding, the word actions, the character limit,
// sanitising, paste messages and the error value, driven through the field update.
#include "searchbox/field/text_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "field/field_test_helpers.h"
#include "searchbox/core/window_size.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/text/cell_width.h"

namespace searchbox::field {
namespace {

using core::Msg;
using testing::feed;
using testing::key;
using testing::pasted;
using testing::press;
using testing::searchField;
using testing::valueOf;

// Drives the field through its update with key events, pasted key events and paste messages, then
// checks the value, the cursor, the error and the returned command. A table of cases covers the
// edits that need only a starting value, a cursor and some keys; the other tests cover what a
// table can't show, such as the room left under the limit or when the error is cleared. Fields are
// passed by value from one message to the next, so a test that sends several messages must carry
// the result forward. The paste command is only returned by the update, and its text enters the
// field when the resulting message is fed back.
struct EditCase {
    // Doubles as the text GoogleTest prints for a failing case.
    const char* what;
    std::string value;
    int pos;
    // Each entry is one key event. A name that matches no named kind becomes typed text, so "xyz"
    // arrives as a single event with three characters.
    std::vector<std::string> keys;
    std::string expectedValue;
    int expectedPos;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditCase.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.what;
}

// Holds no state; it only ties the parameter type to the two tables below, which run the same test
// body.
class Editing : public ::testing::TestWithParam<EditCase> {};

TEST_P(Editing, GivesTheValueAndCursor) {
    const EditCase& c = GetParam();
    const TextInput field = press(searchField(c.value, c.pos), c.keys);
    EXPECT_EQ(valueOf(field), c.expectedValue);
    EXPECT_EQ(position(field), c.expectedPos);
}

// Each binding under each of its key names.
INSTANTIATE_TEST_SUITE_P(
    Bindings, Editing,
    ::testing::Values(EditCase{"alt+backspace", "foo bar", 7, {"alt+backspace"}, "foo ", 4},
                      EditCase{"alt+ctrl+h", "foo bar", 7, {"alt+ctrl+h"}, "foo ", 4},
                      EditCase{"ctrl+w", "foo bar", 7, {"ctrl+w"}, "foo ", 4},
                      EditCase{"backspace", "abc", 2, {"backspace"}, "ac", 1},
                      EditCase{"ctrl+h", "abc", 2, {"ctrl+h"}, "ac", 1},
                      EditCase{"alt+left", "foo bar", 7, {"alt+left"}, "foo bar", 4},
                      EditCase{"ctrl+left", "foo bar", 7, {"ctrl+left"}, "foo bar", 4},
                      EditCase{"alt+b", "foo bar", 7, {"alt+b"}, "foo bar", 4},
                      EditCase{"left", "abc", 2, {"left"}, "abc", 1},
                      EditCase{"ctrl+b", "abc", 2, {"ctrl+b"}, "abc", 1},
                      EditCase{"alt+right", "foo bar", 0, {"alt+right"}, "foo bar", 3},
                      EditCase{"ctrl+right", "foo bar", 0, {"ctrl+right"}, "foo bar", 3},
                      EditCase{"alt+f", "foo bar", 0, {"alt+f"}, "foo bar", 3},
                      EditCase{"right", "abc", 1, {"right"}, "abc", 2},
                      EditCase{"ctrl+f", "abc", 1, {"ctrl+f"}, "abc", 2},
                      EditCase{"home", "abc", 2, {"home"}, "abc", 0},
                      EditCase{"ctrl+a", "abc", 2, {"ctrl+a"}, "abc", 0},
                      EditCase{"delete", "abc", 1, {"delete"}, "ac", 1},
                      EditCase{"ctrl+d", "abc", 1, {"ctrl+d"}, "ac", 1},
                      EditCase{"end", "abc", 1, {"end"}, "abc", 3},
                      EditCase{"ctrl+e", "abc", 1, {"ctrl+e"}, "abc", 3},
                      EditCase{"ctrl+k", "abcd", 1, {"ctrl+k"}, "a", 1},
                      EditCase{"ctrl+u", "abcd", 3, {"ctrl+u"}, "d", 0},
                      EditCase{"alt+delete", "foo bar", 0, {"alt+delete"}, " bar", 0},
                      EditCase{"alt+d", "foo bar", 0, {"alt+d"}, " bar", 0},
                      EditCase{"down", "abc", 1, {"down"}, "abc", 1},
                      EditCase{"ctrl+n", "abc", 1, {"ctrl+n"}, "abc", 1},
                      EditCase{"up", "abc", 1, {"up"}, "abc", 1},
                      EditCase{"ctrl+p", "abc", 1, {"ctrl+p"}, "abc", 1}));

// Word actions first skip spaces, then a word. Ctrl+w on "foo bar  " at 9 passes two spaces and
// "bar" and stops at 4, keeping the space before the word; alt+d on "foo bar" at 3 takes the space
// and "bar" together, leaving "foo". Keys at either end must leave value and cursor as they are.
// Wide characters count as one position: after "日本" the cursor is at 2, "left" makes it 1, and
// backspace removes "日" and ends at 0.
INSTANTIATE_TEST_SUITE_P(
    Edges, Editing,
    ::testing::Values(
        EditCase{"typing then left and x", "", 0, {"a", "b", "c", "left", "x"}, "abxc", 3},
        EditCase{"backspace at 0", "abc", 0, {"backspace"}, "abc", 0},
        EditCase{"delete at the end", "abc", 3, {"delete"}, "abc", 3},
        EditCase{"ctrl+k at the end", "abc", 3, {"ctrl+k"}, "abc", 3},
        EditCase{"ctrl+u at 0", "abc", 0, {"ctrl+u"}, "abc", 0},
        EditCase{"left at 0", "abc", 0, {"left"}, "abc", 0},
        EditCase{"right at the end", "abc", 3, {"right"}, "abc", 3},
        EditCase{"backspace on empty", "", 0, {"backspace", "delete", "ctrl+w", "alt+d"}, "", 0},
        EditCase{"alt+d on the space", "foo bar", 3, {"alt+d"}, "foo", 3},
        EditCase{"alt+d on the second o", "foo bar", 2, {"alt+d"}, "fo", 2},
        EditCase{"alt+d on the last character", "foo bar", 6, {"alt+d"}, "foo ba", 6},
        EditCase{"alt+d at the end", "foo bar", 7, {"alt+d"}, "foo bar", 7},
        EditCase{"ctrl+w over a word at the start", " foo", 4, {"ctrl+w"}, "", 0},
        EditCase{"ctrl+w keeps the space before the word", "x foo", 5, {"ctrl+w"}, "x ", 2},
        EditCase{"ctrl+w over trailing spaces", "foo bar  ", 9, {"ctrl+w"}, "foo ", 4},
        EditCase{"ctrl+w in the middle of a word", "foo bar", 6, {"ctrl+w"}, "foo r", 4},
        EditCase{"ctrl+w at 0", "foo", 0, {"ctrl+w"}, "foo", 0},
        EditCase{"alt+b over several spaces", "foo   bar", 6, {"alt+b"}, "foo   bar", 0},
        EditCase{"alt+b twice", "foo bar baz", 11, {"alt+b", "alt+b"}, "foo bar baz", 4},
        EditCase{"alt+f over several spaces", "foo   bar", 3, {"alt+f"}, "foo   bar", 9},
        EditCase{"alt+f at the end", "foo", 3, {"alt+f"}, "foo", 3},
        EditCase{"alt+b at 0", "foo", 0, {"alt+b"}, "foo", 0},
        EditCase{
            "ideographic space separates words", "foo\u3000bar", 7, {"ctrl+w"}, "foo\u3000", 4},
        EditCase{"no-break space separates words",
                 "foo\u00a0bar",
                 0,
                 {"alt+f", "alt+f"},
                 "foo\u00a0bar",
                 7},
        EditCase{"alt+q inserts q", "ab", 1, {"alt+q"}, "aqb", 2},
        EditCase{"alt with the space bar inserts a space", "ab", 1, {"alt+ "}, "a b", 2},
        EditCase{"the space bar inserts a space", "ab", 2, {" "}, "ab ", 3},
        EditCase{"keys without characters",
                 "abc",
                 1,
                 {"tab", "up", "down", "ctrl+n", "ctrl+p", "enter", "esc", "shift+tab", "insert",
                  "pgup", "f1", "ctrl+l", "alt+enter"},
                 "abc",
                 1},
        EditCase{"a multi-character key event", "ab", 1, {"xyz"}, "axyzb", 4},
        EditCase{"wide characters count one each", "", 0, {"日本", "left", "backspace"}, "本", 0}));

// A hidden value shows no words: the word actions reach the start or the end, as ctrl+a, ctrl+e,
// ctrl+u and ctrl+k do, and where they would do nothing in the normal mode they do nothing here.
class HiddenWords : public ::testing::TestWithParam<std::tuple<EchoMode, EditCase>> {};

TEST_P(HiddenWords, ReachTheStartOrTheEnd) {
    const auto& [mode, c] = GetParam();
    TextInput field = searchField(c.value, c.pos);
    setEchoMode(field, mode);
    field = press(std::move(field), c.keys);
    EXPECT_EQ(valueOf(field), c.expectedValue);
    EXPECT_EQ(position(field), c.expectedPos);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HiddenWords,
    ::testing::Combine(
        ::testing::Values(EchoMode::Password, EchoMode::None),
        ::testing::Values(
            EditCase{"alt+b from the end", "foo bar baz", 11, {"alt+b"}, "foo bar baz", 0},
            EditCase{"ctrl+left inside a word", "foo bar", 5, {"ctrl+left"}, "foo bar", 0},
            EditCase{"alt+f from the start", "foo bar baz", 0, {"alt+f"}, "foo bar baz", 11},
            EditCase{"alt+right on a space", "foo bar", 3, {"alt+right"}, "foo bar", 7},
            EditCase{"ctrl+w from the end", "foo bar", 7, {"ctrl+w"}, "", 0},
            EditCase{"alt+backspace inside a word", "foo bar", 5, {"alt+backspace"}, "ar", 0},
            EditCase{"alt+d inside a word", "foo bar", 2, {"alt+d"}, "fo", 2},
            EditCase{"alt+delete from the start", "foo bar", 0, {"alt+delete"}, "", 0},
            EditCase{"ctrl+w at 0", "foo", 0, {"ctrl+w"}, "foo", 0},
            EditCase{"alt+d at the end", "foo", 3, {"alt+d"}, "foo", 3},
            EditCase{"on empty", "", 0, {"alt+b", "alt+f", "ctrl+w", "alt+d"}, "", 0},
            EditCase{
                "the other keys as ever", "abc", 1, {"left", "x", "delete", "end"}, "xbc", 3})),
    [](const ::testing::TestParamInfo<HiddenWords::ParamType>& info) {
        std::string name = std::get<0>(info.param) == EchoMode::Password ? "password_" : "none_";
        for (const char c : std::string(std::get<1>(info.param).what))
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        return name;
    });

// A word deletion in a hiding mode is ctrl+u's: the window starts at 0 afterwards, as after
// ctrl+u, and a paste failure is forgotten as after any deletion.
TEST(HiddenWords, ADeletionBackwardIsCtrlUs) {
    std::vector<std::string> keys(10, "a");
    keys.insert(keys.end(), {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "百"});
    keys.insert(keys.end(), {"home", "right", "right", "right", "right", "right"});
    const TextInput typed = press(searchField(), keys);
    TextInput byWord = typed;
    setEchoMode(byWord, EchoMode::Password);
    byWord = feed(std::move(byWord), Msg(PasteErrorMsg{{"failed"}}));
    ASSERT_TRUE(error(byWord).has_value());
    byWord = press(std::move(byWord), {"ctrl+w"});
    const TextInput byLine = press(typed, {"ctrl+u"});
    EXPECT_EQ(valueOf(byWord), valueOf(byLine));
    EXPECT_EQ(visibleWindow(byWord), visibleWindow(byLine));
    EXPECT_FALSE(error(byWord).has_value());
}

TEST(Editing, APasteKeyEventIsInsertedAndSanitised) {
    TextInput field = feed(searchField("xy", 1), Msg(pasted("a\r\nb\tc")));
    EXPECT_EQ(valueOf(field), "xa  b cy");
    EXPECT_EQ(position(field), 7);
    // A pasted name that a binding would match is still text: "[ctrl+v]" is no key name.
    field = feed(searchField(), Msg(pasted("ctrl+v")));
    EXPECT_EQ(valueOf(field), "ctrl+v");
}

TEST(Editing, ControlCharactersAreDroppedOrBecomeSpaces) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Line breaks and tabs become spaces, while other control characters vanish. Only the escape
    // character itself is dropped from a colour sequence, so "[31m" stays as ordinary text. The
    // case with a NUL passes its length of 3, since a plain literal would end at the NUL.
    // Combining marks and emoji pass unchanged.
    const std::vector<Case> cases = {
        {"a\r\nb\tc", "a  b c"},
        {"a\x1b[31mb", "a[31mb"},
        {std::string("a\0b", 3), "ab"},
        {"a\x7f\u0085\u009fb", "ab"},
        {"a\ufffdb", "ab"},
        {"a\xff\xfe b", "a b"},  // bytes that are not UTF-8 become U+FFFD and are dropped
        {"\n", " "},
        {"é\u0301😀", "é\u0301😀"},
    };
    for (const Case& c : cases) {
        // Every case starts from an empty field, so the value is exactly what sanitising left.
        // PrintToString makes control characters readable in a failure.
        EXPECT_EQ(valueOf(feed(searchField(), Msg(PasteTextMsg{c.text}))), c.expected)
            << ::testing::PrintToString(c.text);
    }
}

TEST(CharacterLimit, AFullValueTakesNothingMore) {
    const std::string full(30, 'a');
    TextInput field = searchField(full, 30);
    state(field).err = core::Error{"earlier paste failed"};
    for (const Msg& msg : {Msg(key("x")), Msg(pasted("xyz")), Msg(PasteTextMsg{"xyz"})}) {
        field = feed(std::move(field), msg);
        EXPECT_EQ(valueOf(field), full);
        EXPECT_EQ(position(field), 30);
    }
    // With no room nothing changes, the error value included.
    ASSERT_TRUE(error(field).has_value());
    EXPECT_EQ(error(field)->text, "earlier paste failed");
}

TEST(CharacterLimit, ThePasteIsCutToTheFreeRoom) {
    const std::string start(28, 'a');
    EXPECT_EQ(valueOf(feed(searchField(start, 28), Msg(PasteTextMsg{"12345"}))), start + "12");
    EXPECT_EQ(valueOf(feed(searchField(start, 28), Msg(pasted("12345")))), start + "12");
    EXPECT_EQ(valueOf(feed(searchField(start, 28), Msg(key("123")))), start + "12");

    // Inserted at the cursor, its tail cut; the cursor moves past what was kept.
    TextInput middle = feed(searchField(start, 1), Msg(PasteTextMsg{"12345"}));
    EXPECT_EQ(valueOf(middle), "a12" + std::string(27, 'a'));
    EXPECT_EQ(position(middle), 3);

    // The limit counts what sanitising leaves: dropped characters take no room.
    EXPECT_EQ(valueOf(feed(searchField(start, 28), Msg(PasteTextMsg{"\x01\x02"
                                                                    "12"}))),
              start + "12");
}

TEST(CharacterLimit, AHugePasteKeepsOnlyItsHead) {
    std::string huge =
        "a\x01"
        "b";
    huge += std::string(8 << 20, 'x');
    huge += "\n";
    const TextInput field = feed(searchField("", 0), Msg(pasted(huge)));
    EXPECT_EQ(valueOf(field), "ab" + std::string(28, 'x'));
    EXPECT_EQ(position(field), 30);
}

TEST(CharacterLimit, NoLimitTakesEverything) {
    TextInput field = makeTextInput();
    (void)focus(field);
    const std::string long_(1000, 'z');
    field = feed(std::move(field), Msg(PasteTextMsg{long_}));
    EXPECT_EQ(valueOf(field), long_);
    EXPECT_EQ(position(field), 1000);
}

TEST(ErrorValue, PasteErrorIsKeptUntilTheNextEdit) {
    TextInput field = feed(searchField("abc", 3), Msg(PasteErrorMsg{{"xclip failed"}}));
    ASSERT_TRUE(error(field).has_value());
    EXPECT_EQ(error(field)->text, "xclip failed");
    EXPECT_EQ(valueOf(field), "abc");
    EXPECT_EQ(position(field), 3);

    // Motions leave it; an edit empties it.
    field = press(std::move(field), {"left", "home", "alt+f"});
    EXPECT_TRUE(error(field).has_value());
    field = press(std::move(field), {"x"});
    EXPECT_FALSE(error(field).has_value());

    field = feed(std::move(field), Msg(PasteErrorMsg{{"again"}}));
    field = press(std::move(field), {"home", "backspace"});  // backspace at 0 still validates
    EXPECT_FALSE(error(field).has_value());

    field = feed(std::move(field), Msg(PasteErrorMsg{{"again"}}));
    field = press(std::move(field), {"ctrl+k"});
    EXPECT_FALSE(error(field).has_value());
}

TEST(Paste, CtrlVReturnsTheHandedInPasteCommandForTheLimitAndChangesNothing) {
    TextInput before = searchField("abc", 1);
    int askedLimit = -1;
    setPasteCommand(before, [&askedLimit](int charLimit) {
        askedLimit = charLimit;
        return core::Cmd([] { return core::Msg(PasteTextMsg{"from the clipboard"}); });
    });
    auto [after, command] = update(before, Msg(key("ctrl+v")));
    ASSERT_TRUE(static_cast<bool>(command));
    EXPECT_EQ(askedLimit, 30);
    EXPECT_NE(core::msgAs<PasteTextMsg>(command()), nullptr);
    EXPECT_EQ(value(after), value(before));
    EXPECT_EQ(position(after), position(before));
    EXPECT_EQ(cursor(after).tag, cursor(before).tag);  // no blink timer made either

    // A field that was handed no paste command has nothing to run.
    setPasteCommand(before, nullptr);
    auto [unchanged, none] = update(before, Msg(key("ctrl+v")));
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_EQ(value(unchanged), value(before));
}

TEST(Paste, AClipboardTextEndingInALineFeedGetsATrailingSpace) {
    const TextInput field = feed(searchField("x", 1), Msg(PasteTextMsg{"hello\n"}));
    EXPECT_EQ(valueOf(field), "xhello ");
    EXPECT_EQ(position(field), 7);
}

TEST(Paste, TextArrivesAtTheCursorOfTheMomentItIsHandled) {
    // Keys typed while the clipboard program runs are handled first.
    TextInput field = press(searchField(), {"a", "b", "left"});
    // The cursor is at 1 after "left", so the text goes between "a" and "b" and not at the end.
    field = feed(std::move(field), Msg(PasteTextMsg{"XY"}));
    EXPECT_EQ(valueOf(field), "aXYb");
}

TEST(Focus, AnUnfocusedFieldIgnoresEverything) {
    TextInput field = makeTextInput();
    setCharLimit(field, 30);
    for (const Msg& msg : {Msg(key("x")), Msg(PasteTextMsg{"abc"}), Msg(key("ctrl+v")),
                           Msg(BlinkStartMsg{}), Msg(PasteErrorMsg{{"e"}})}) {
        auto [next, command] = update(field, msg);
        EXPECT_TRUE(value(next).empty());
        EXPECT_FALSE(error(next).has_value());
        EXPECT_FALSE(static_cast<bool>(command));
        field = std::move(next);
    }
}

TEST(Commands, OnlyACursorMoveRestartsTheBlink) {
    struct Case {
        Msg msg;
        bool command;
    };
    const std::vector<Case> cases = {
        {Msg(key("x")), true},
        {Msg(key("left")), true},
        {Msg(key("backspace")), true},
        {Msg(PasteTextMsg{"yz"}), true},
        {Msg(key("delete")), false},
        {Msg(key("ctrl+k")), false},
        {Msg(key("enter")), false},
        {Msg(core::WindowSizeMsg{80, 24}), false},
        {Msg(PasteErrorMsg{{"e"}}), false},
    };
    for (const Case& c : cases) {
        TextInput field = searchField("abc", 2);
        state(field).cursor.shown = false;
        auto [next, command] = update(field, c.msg);
        EXPECT_EQ(static_cast<bool>(command), c.command) << valueOf(next);
        EXPECT_EQ(cursor(next).shown, c.command) << valueOf(next);
    }
}

TEST(Settings, DefaultsOfANewField) {
    const TextInput field = makeTextInput();
    EXPECT_EQ(prompt(field), "> ");
    EXPECT_EQ(placeholder(field), "");
    EXPECT_EQ(width(field), 0);
    EXPECT_EQ(charLimit(field), 0);
    EXPECT_FALSE(eastAsianWidth(field));
    EXPECT_FALSE(focused(field));
    EXPECT_TRUE(value(field).empty());
    EXPECT_EQ(position(field), 0);
    EXPECT_FALSE(error(field).has_value());
    EXPECT_EQ(cursor(field).mode, CursorMode::Blink);
    EXPECT_EQ(cursor(field).period, std::chrono::milliseconds(530));
    EXPECT_EQ(echoMode(field), EchoMode::Normal);
    EXPECT_EQ(echoCharacter(field), "*");
    EXPECT_FALSE(showSuggestions(field));
    EXPECT_TRUE(suggestions(field).empty());
}

// Copies of a field share the settings no message changes: a setter on one copy must leave the
// other copies, and every field made after, as they were.
auto settingsOf(const TextInput& field) {
    return std::tuple(
        std::string(prompt(field)), std::string(placeholder(field)), keyMap(field).size(),
        static_cast<bool>(update(field, Msg(key("ctrl+v"))).second), suggestions(field));
}

void expectOnlyTheCopyChanges(void (*set)(TextInput&)) {
    const TextInput original = searchField();
    const auto before = settingsOf(original);
    TextInput copy = original;
    set(copy);
    EXPECT_NE(settingsOf(copy), before);
    EXPECT_EQ(settingsOf(original), before);
    EXPECT_EQ(settingsOf(searchField()), before);
}

// Bindings of one action on one key, unlike the defaults.
KeyMap endOnF2() {
    return KeyMap({{EditAction::LineEnd, {"f2"}}});
}

TEST(Settings, ASetterOnACopyLeavesTheOtherCopiesAsTheyWere) {
    struct Setter {
        const char* what;
        void (*set)(TextInput&);
    };
    const Setter setters[] = {
        {"prompt", [](TextInput& f) { setPrompt(f, "? "); }},
        {"placeholder", [](TextInput& f) { setPlaceholder(f, "Find"); }},
        {"key map", [](TextInput& f) { setKeyMap(f, endOnF2()); }},
        {"paste command",
         [](TextInput& f) { setPasteCommand(f, [](int) { return core::Cmd(core::quit()); }); }},
        {"suggestions", [](TextInput& f) { setSuggestions(f, {"apple"}); }},
    };
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.what);
        expectOnlyTheCopyChanges(setter.set);
    }
    // A field made without makeTextInput has the same defaults.
    const TextInput declared;
    EXPECT_EQ(prompt(declared), "> ");
    EXPECT_EQ(keyMap(declared).size(), keyMap(makeTextInput()).size());
}

// The default bindings are tried in this order, each action once; a caller that adds bindings
// relies on it. An action added later may stand anywhere without changing the others' order.
TEST(Settings, TheDefaultBindingsKeepTheirOrder) {
    const std::vector<EditAction> expected = {
        EditAction::DeleteWordBackward,
        EditAction::DeleteCharacterBackward,
        EditAction::WordBackward,
        EditAction::CharacterBackward,
        EditAction::WordForward,
        EditAction::CharacterForward,
        EditAction::LineStart,
        EditAction::DeleteCharacterForward,
        EditAction::LineEnd,
        EditAction::DeleteAfterCursor,
        EditAction::DeleteBeforeCursor,
        EditAction::Paste,
        EditAction::DeleteWordForward,
        EditAction::NextSuggestion,
        EditAction::PreviousSuggestion,
    };
    const TextInput field = makeTextInput();
    std::vector<EditAction> seen;
    std::vector<EditAction> actions;
    for (const KeyBinding& binding : keyMap(field)) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), binding.action), 0)
            << "action " << static_cast<int>(binding.action) << " bound twice";
        seen.push_back(binding.action);
        if (std::find(expected.begin(), expected.end(), binding.action) != expected.end())
            actions.push_back(binding.action);
    }
    EXPECT_EQ(actions, expected);
}

// A binding a caller adds makes the edit of its action: the action's row, not a second list.
TEST(Settings, ABindingTheCallerAddsMakesItsActionsEdit) {
    const KeyMap defaults = keyMap(makeTextInput());
    std::vector<KeyBinding> bindings(defaults.begin(), defaults.end());
    bindings.push_back({EditAction::DeleteBeforeCursor, {"ctrl+x"}});
    bindings.push_back({EditAction::LineStart, {"f1"}});
    TextInput field = searchField("abcd", 3);
    setKeyMap(field, KeyMap(std::move(bindings)));
    field = press(std::move(field), {"ctrl+x"});
    EXPECT_EQ(valueOf(field), "d");
    field = press(std::move(field), {"end", "f1"});
    EXPECT_EQ(position(field), 0);
}

// The look-up rules most keys out by their name's length and ends before comparing a name: it
// must never rule out a key that a binding names. Every kind, with and without Alt, and texts,
// pastes and the empty text, each found by a binding of its own name alone, and among the
// default bindings found exactly as a plain walk finds it.
TEST(Settings, EveryKeyIsFoundByABindingOfItsName) {
    std::vector<input::KeyEvent> keys;
    for (const bool alt : {false, true}) {
        for (const input::KeyKindName& kind : input::kKeyKinds)
            keys.push_back({kind.kind, "", alt, false});
        for (const char* text : {"", "a", "q", "word", "left", "ctrl+a", "é", "日本", "]", "alt+"})
            for (const bool paste : {false, true})
                keys.push_back({input::KeyKind::Text, text, alt, paste});
    }
    const KeyMap defaults = keyMap(makeTextInput());
    const auto plainWalk = [&defaults](const input::KeyEvent& key) -> std::optional<EditAction> {
        const std::string name = input::keyName(key);
        for (const KeyBinding& binding : defaults)
            for (const std::string& bound : binding.keys)
                if (bound == name) return binding.action;
        return std::nullopt;
    };
    for (const input::KeyEvent& key : keys) {
        const std::string name = input::keyName(key);
        const KeyMap own({{EditAction::LineEnd, {"f12", name}}});
        EXPECT_EQ(findAction(own, key), EditAction::LineEnd) << "'" << name << "'";
        EXPECT_EQ(findAction(defaults, key), plainWalk(key)) << "'" << name << "'";
    }
}

// The bidirectional controls would let a terminal that reorders text turn the field's row round,
// its border included: they are dropped however they arrive. Their neighbours, the joiners,
// zero-width spaces and combining marks stay.
TEST(Sanitising, BidirectionalControlsAreDroppedTypedOrPasted) {
    const std::vector<std::string> dropped = {
        "\u061c", "\u200e", "\u200f", "\u202a", "\u202b", "\u202c",
        "\u202d", "\u202e", "\u2066", "\u2067", "\u2068", "\u2069",
    };
    const std::vector<std::string> kept = {
        "\u061b", "\u061d", "\u200b", "\u200c", "\u200d", "\u2029",
        "\u202f", "\u2060", "\u2065", "\u206a", "\ufeff", "e\u0301",
    };
    const auto ways = [](const std::string& text) {
        TextInput set = searchField();
        setValue(set, "a" + text + "b");
        return std::vector<std::string>{
            valueOf(press(searchField(), {"a" + text + "b"})),
            valueOf(feed(searchField(), Msg(pasted("a" + text + "b")))),
            valueOf(feed(searchField(), Msg(PasteTextMsg{"a" + text + "b"}))),
            valueOf(set),
        };
    };
    for (const std::string& c : dropped) {
        for (const std::string& result : ways(c))
            EXPECT_EQ(result, "ab") << ::testing::PrintToString(c);
    }
    for (const std::string& c : kept) {
        for (const std::string& result : ways(c))
            EXPECT_EQ(result, "a" + c + "b") << ::testing::PrintToString(c);
    }
    // An isolate left open is dropped like the others; what it would have held stays, in order.
    EXPECT_EQ(valueOf(feed(searchField(), Msg(pasted("\u2066abc\u202edef")))), "abcdef");
}

// A flood of Ctrl+V typed ahead of a slow clipboard asks for at most one paste behind the one
// running; the rest are dropped, and each answer, text or failure, makes room for one more.
TEST(Paste, AtMostOnePasteWaitsBehindTheOneRunning) {
    TextInput field = searchField();
    int asked = 0;
    setPasteCommand(field, [&asked](int) {
        ++asked;
        return core::Cmd([] { return core::Msg(PasteTextMsg{"x"}); });
    });
    // The paste commands a run of Ctrl+V gets back.
    const auto pressPaste = [&field](int times) {
        int commands = 0;
        for (int i = 0; i < times; ++i) {
            auto [next, command] = update(std::move(field), Msg(key("ctrl+v")));
            commands += command ? 1 : 0;
            field = std::move(next);
        }
        return commands;
    };
    EXPECT_EQ(pressPaste(1000), 2);
    EXPECT_EQ(valueOf(field), "");  // a dropped Ctrl+V changes nothing
    field = feed(std::move(field), Msg(PasteTextMsg{"x"}));
    EXPECT_EQ(pressPaste(1000), 1);
    field = feed(std::move(field), Msg(PasteErrorMsg{{"xclip failed"}}));
    EXPECT_EQ(pressPaste(5), 1);
    // Both answers back: two more may run.
    field = feed(feed(std::move(field), Msg(PasteTextMsg{"y"})), Msg(PasteTextMsg{"z"}));
    EXPECT_EQ(pressPaste(3), 2);
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(valueOf(field), "xyz");
}

// The value and cursor set from outside keep the rules the edits keep.
TEST(Setting, AValueSetFromOutsideIsSanitisedCutAndDrawnAtOnce) {
    TextInput field = searchField();
    setValue(field, std::string(100, 'a'));
    EXPECT_EQ(valueOf(field), std::string(30, 'a'));
    EXPECT_EQ(position(field), 30);

    setValue(field, "a\r\nb\tc\x1b[1m\xff");
    EXPECT_EQ(valueOf(field), "a  b c[1m");
    EXPECT_EQ(position(field), 9);

    // Wider than the field: the window is up to date before any message passes.
    setValue(field, "一二三四五六七八九十百千万亿兆京");
    EXPECT_EQ(visibleWindow(field), (VisibleWindow{1, 16}));
    EXPECT_EQ(text::textCellWidth(view(field, style::ColourLevel::None)), 33);
    EXPECT_EQ(view(field, style::ColourLevel::None),
              view(press(searchField(), {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十",
                                         "百", "千", "万", "亿", "兆", "京"}),
                   style::ColourLevel::None));

    setValue(field, "");
    EXPECT_EQ(position(field), 0);
    EXPECT_EQ(view(field, style::ColourLevel::None), view(searchField(), style::ColourLevel::None));
}

// The mask is drawn on the line, so it keeps the value's rules: one character, never a control.
TEST(Setting, TheEchoCharacterIsOneCharacterAValueMayHold) {
    struct Case {
        std::string asked;
        std::string kept;
    };
    const std::vector<Case> table = {
        {"#", "#"},        {"•x", "•"},     {"\t", " "},  // a tab is a space, as in the value
        {"\x1b[31m", "["},  // ESC dropped, the first printable character kept
        {"", "*"},          // nothing kept: the mask stays as it was
        {"\x1b", "*"},     {"\u202e", "*"}, {"\xff", "*"},
    };
    for (const Case& c : table) {
        TextInput field = searchField("ab", 2);
        setEchoCharacter(field, c.asked);
        EXPECT_EQ(echoCharacter(field), c.kept) << c.asked;
    }
}

TEST(Setting, ThePositionIsClampedToTheValue) {
    struct Case {
        std::int64_t asked;
        int expected;
    };
    const std::vector<Case> cases = {
        {0, 0},
        {2, 2},
        {5, 5},
        {6, 5},
        {-1, 0},
        {std::numeric_limits<std::int64_t>::max(), 5},
        {std::numeric_limits<std::int64_t>::min(), 0},
        {std::int64_t{1} << 32, 5},
    };
    for (const Case& c : cases) {
        TextInput field = searchField("abcde", 0);
        setPosition(field, c.asked);
        EXPECT_EQ(position(field), c.expected) << c.asked;
    }
}

// Lowering the limit below the length once left the cursor past the end, where Backspace threw
// std::out_of_range and ended the run.
TEST(Setting, BackspaceAfterTheLimitWasLoweredBelowTheCursor) {
    TextInput field = searchField(std::string(30, 'a'), 30);
    setCharLimit(field, 10);
    EXPECT_EQ(valueOf(field), std::string(10, 'a'));
    EXPECT_EQ(position(field), 10);
    EXPECT_EQ(visibleWindow(field), (VisibleWindow{0, 10}));
    field = press(std::move(field), {"backspace", "delete", "alt+backspace", "ctrl+k", "x"});
    EXPECT_EQ(valueOf(field), "x");

    // A higher limit, or none, keeps the value.
    field = searchField("abcdef", 2);
    setCharLimit(field, 0);
    EXPECT_EQ(valueOf(field), "abcdef");
    EXPECT_EQ(position(field), 2);
    setCharLimit(field, 3);
    EXPECT_EQ(valueOf(field), "abc");
    EXPECT_EQ(position(field), 2);
}

TEST(Setting, AWidthTakesAWindowSizeAsItComes) {
    TextInput field = searchField("abcdef", 6);
    const core::WindowSizeMsg size{std::int64_t{1} << 40, 24};
    setWidth(field, size.width);
    EXPECT_EQ(width(field), std::numeric_limits<int>::max());
    setWidth(field, 3);
    EXPECT_EQ(width(field), 3);
    // The window follows the new width at once: the cursor's end of the value is drawn.
    EXPECT_EQ(visibleWindow(field), (VisibleWindow{3, 6}));
    EXPECT_EQ(view(field, style::ColourLevel::None), "> def ");
}

}  // namespace
}  // namespace searchbox::field

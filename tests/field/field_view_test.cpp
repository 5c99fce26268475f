// The search field's line: exact bytes at each colour level and phase, the fill, and the lines
// drawn for values wider than the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "field/field_test_helpers.h"
#include "searchbox/field/text_input.h"
#include "searchbox/text/cell_width.h"

namespace searchbox::field {
namespace {

using style::ColourLevel;
using testing::press;
using testing::searchField;

// Each styled run ends with a full reset, which also drops the colour, so two neighbouring grey
// runs each open the colour again. The expected strings below spell out every run, so merging or
// splitting runs in the view fails these tests even if the screen looks the same.
const std::string kReverse = "\x1b[7m";
const std::string kGrey256 = "\x1b[38;5;240m";
const std::string kGrey16 = "\x1b[90m";
const std::string kReset = "\x1b[0m";

// `n` must not be negative: the cast would turn it into a huge size and the string constructor
// would throw.
std::string spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// Switches the phase by writing the state directly, so no message is fed and no blink timer has to
// run out. The field is taken by value, so the caller's copy keeps its shown phase and both phases
// can be compared.
TextInput hidden(TextInput field) {
    state(field).cursor.shown = false;
    return field;
}

// Measured without colour so that no escape bytes enter the width. For the search field the usual
// result is 33: 2 for the prompt "> ", 30 for the width and 1 for a cursor standing after the
// value.
std::int64_t cells(const TextInput& field) {
    return text::textCellWidth(view(field, ColourLevel::None));
}

// The cursor stands on the placeholder's first letter instead of taking a cell of its own: 1 for
// "S", 5 for "earch" and 25 spaces make the 31 cells after the prompt.
TEST(FieldView, EmptyFieldShowsThePlaceholder) {
    const TextInput field = searchField();
    ASSERT_TRUE(cursor(field).shown);
    EXPECT_EQ(view(field, ColourLevel::Ansi256), "> " + kReverse + "S" + kReset + kGrey256 +
                                                     "earch" + kReset + kGrey256 + spaces(25) +
                                                     kReset);
    EXPECT_EQ(view(field, ColourLevel::TrueColour), view(field, ColourLevel::Ansi256));
    // In the hidden phase "S" turns grey but stays a run of its own, so the reset between it and
    // "earch" remains.
    EXPECT_EQ(view(hidden(field), ColourLevel::Ansi256), "> " + kGrey256 + "S" + kReset + kGrey256 +
                                                             "earch" + kReset + kGrey256 +
                                                             spaces(25) + kReset);
    EXPECT_EQ(view(field, ColourLevel::Ansi16), "> " + kReverse + "S" + kReset + kGrey16 + "earch" +
                                                    kReset + kGrey16 + spaces(25) + kReset);
    EXPECT_EQ(
        view(hidden(field), ColourLevel::Ansi16),
        "> " + kGrey16 + "S" + kReset + kGrey16 + "earch" + kReset + kGrey16 + spaces(25) + kReset);
    // Without colour there is no reverse video, so both phases give the same bytes.
    EXPECT_EQ(view(field, ColourLevel::None), "> Search" + spaces(25));
    EXPECT_EQ(view(hidden(field), ColourLevel::None), "> Search" + spaces(25));
    EXPECT_EQ(cells(field), 33);
}

// At the end the cursor needs a blank cell of its own, 3 + 1 + 27 = 31. On a character it reuses
// that character's cell, so the fill grows by one, 3 + 28 = 31.
TEST(FieldView, ShortValueWithTheCursorAtTheEndAndOnACharacter) {
    const TextInput atEnd = press(searchField(), {"a", "b", "c"});
    EXPECT_EQ(view(atEnd, ColourLevel::Ansi256), "> abc" + kReverse + " " + kReset + spaces(27));
    // The hidden cursor's blank cell is an unstyled space, which joins the 27 of the fill to make
    // 28.
    EXPECT_EQ(view(hidden(atEnd), ColourLevel::Ansi256), "> abc" + spaces(28));

    const TextInput onB = press(atEnd, {"left", "left"});
    EXPECT_EQ(view(onB, ColourLevel::Ansi256), "> a" + kReverse + "b" + kReset + "c" + spaces(28));
    EXPECT_EQ(view(hidden(onB), ColourLevel::Ansi256), "> abc" + spaces(28));
    EXPECT_EQ(view(onB, ColourLevel::Ansi16), view(onB, ColourLevel::Ansi256));
    EXPECT_EQ(view(onB, ColourLevel::None), "> abc" + spaces(28));
    EXPECT_EQ(cells(atEnd), 33);
    EXPECT_EQ(cells(onB), 33);
}

// The whole string goes in as one key: it matches no key name, so `key` makes a single text event
// of 30 characters, exactly the limit.
TEST(FieldView, ThirtyOneCellCharacters) {
    const std::string value = "abcdefghijklmnopqrstuvwxyz0123";
    const TextInput atEnd = press(searchField(), {value});
    EXPECT_EQ(view(atEnd, ColourLevel::Ansi256), "> " + value + kReverse + " " + kReset);
    EXPECT_EQ(cells(atEnd), 33);

    // With the cursor back on "a", the cell it used after the value is free and becomes one space
    // of fill, so the line keeps its 33 cells.
    const TextInput atStart = press(atEnd, {"home"});
    EXPECT_EQ(view(atStart, ColourLevel::Ansi256),
              "> " + kReverse + "a" + kReset + value.substr(1) + " ");
    EXPECT_EQ(cells(atStart), 33);
}

// Sixteen characters two cells wide, one key at a time.
const std::vector<std::string> kWide = {"一", "二", "三", "四", "五", "六", "七", "八",
                                        "九", "十", "百", "千", "万", "亿", "兆", "京"};

// The range is half open, as in `VisibleWindow`: `joined(1, 16)` gives the 15 characters from
// index 1 to 15. `to` must not exceed the 16 entries of `kWide`.
std::string joined(std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += kWide[i];
    return out;
}

// Sixteen characters need 32 cells, two more than the width. With the cursor at the end the first
// character scrolls out, leaving 15 characters in 30 cells plus the cursor's blank.
TEST(FieldView, SixteenWideCharactersScrollToKeepTheCursorInView) {
    const TextInput typed = press(searchField(), kWide);
    EXPECT_EQ(visibleWindow(typed), (VisibleWindow{1, 16}));
    EXPECT_EQ(view(typed, ColourLevel::Ansi256), "> " + joined(1, 16) + kReverse + " " + kReset);
    EXPECT_EQ(cells(typed), 33);

    // Home puts the cursor before the window's start, so the window moves back to 0 and now leaves
    // out the last character. The cursor is on a drawn character, so one space of fill replaces
    // its blank cell.
    const TextInput home = press(typed, {"home"});
    EXPECT_EQ(visibleWindow(home), (VisibleWindow{0, 15}));
    EXPECT_EQ(view(home, ColourLevel::Ansi256),
              "> " + kReverse + kWide[0] + kReset + joined(1, 15) + " ");
    EXPECT_EQ(cells(home), 33);

    // Moving right past the window's end: the character under the cursor is not drawn.
    std::vector<std::string> rights(15, "right");
    // Fifteen steps put the cursor at 15, which is also the window's exclusive end. The 14
    // characters drawn take 28 cells, the cursor's blank 1 and the fill 2, again 31.
    const TextInput right = press(home, rights);
    EXPECT_EQ(visibleWindow(right), (VisibleWindow{1, 15}));
    EXPECT_EQ(view(right, ColourLevel::Ansi256),
              "> " + joined(1, 15) + kReverse + " " + kReset + spaces(2));
}

// The value is 1 + 15 * 2 = 31 cells, one more than the width, yet the window holds all 16
// characters. The last one reaches into the cell otherwise left for the cursor or fill, so the
// line is still 33 cells.
TEST(FieldView, OneNarrowAndFifteenWideCharactersFromHome) {
    std::vector<std::string> keys = {"a"};
    keys.insert(keys.end(), kWide.begin(), kWide.begin() + 15);
    keys.push_back("home");
    const TextInput field = press(searchField(), keys);
    EXPECT_EQ(visibleWindow(field), (VisibleWindow{0, 16}));
    // 31 cells drawn, no fill.
    EXPECT_EQ(view(field, ColourLevel::Ansi256), "> " + kReverse + "a" + kReset + joined(0, 15));
    EXPECT_EQ(cells(field), 33);
}

// The keys type 30 characters, 10 narrow and 20 wide, then put the cursor at 5. Up to there the
// first 20 characters are 10 narrow and 10 wide, 30 cells. Ctrl+u removes the 5 narrow ones before
// the cursor, so the same 20 places now hold 5 more wide characters, 35 cells; with the prompt
// that makes 37.
TEST(FieldView, CtrlUCanLeaveALineWiderThanTheBox) {
    std::vector<std::string> keys(10, "a");
    keys.insert(keys.end(), kWide.begin(), kWide.end());
    keys.insert(keys.end(), kWide.begin(), kWide.begin() + 4);
    keys.push_back("home");
    keys.insert(keys.end(), 5, "right");
    keys.push_back("ctrl+u");
    const TextInput field = press(searchField(), keys);
    // The window starts at 0 and keeps its end: 5 narrow and 15 wide characters, 35 cells.
    EXPECT_EQ(visibleWindow(field), (VisibleWindow{0, 20}));
    EXPECT_EQ(view(field, ColourLevel::Ansi256),
              "> " + kReverse + "a" + kReset + "aaaa" + joined(0, 15));
    EXPECT_EQ(cells(field), 37);

    // Once the cursor leaves the window the line is 33 cells again.
    EXPECT_EQ(cells(press(field, {"end"})), 33);
}

// The value is emptied in two ways, character by character from the end and in one cut from the
// start, since both must lead back to the placeholder.
TEST(FieldView, EmptyingTheValueBringsThePlaceholderBack) {
    const TextInput field = press(searchField(), {"a", "b", "backspace", "backspace"});
    EXPECT_EQ(view(field, ColourLevel::Ansi256), view(searchField(), ColourLevel::Ansi256));
    EXPECT_EQ(view(press(searchField(), {"x", "y", "home", "ctrl+k"}), ColourLevel::None),
              "> Search" + spaces(25));
}

// With no width set there is no fill, so the line ends at the cursor's cell. That cell is drawn
// even without colour, hence the space after "abc".
TEST(FieldView, WithoutWidthOrPlaceholder) {
    TextInput field = makeTextInput();
    (void)focus(field);
    EXPECT_EQ(view(field, ColourLevel::Ansi256), "> " + kReverse + " " + kReset);
    field = press(std::move(field), {"abc"});
    EXPECT_EQ(view(field, ColourLevel::None), "> abc ");
}

// One row of the table below. `pos` counts characters, not cells, and `shown` forces the blink
// phase.
struct EchoCase {
    const char* what;
    EchoMode mode;
    std::string value;
    int pos;
    bool shown;
    ColourLevel level;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `EchoCase`. A failing case is then named by its description rather than by a dump of the struct.
void PrintTo(const EchoCase& c, std::ostream* os) {
    *os << c.what;
}

class EchoView : public ::testing::TestWithParam<EchoCase> {};

// The hiding modes keep the line 33 cells wide whatever the value holds, so the box around it
// never changes size with what is typed.
TEST_P(EchoView, DrawsTheLine) {
    const EchoCase& c = GetParam();
    TextInput field = searchField(c.value, c.pos);
    setEchoMode(field, c.mode);
    // The phase is written after the other setters, so that none of them can change it before the
    // line is drawn.
    state(field).cursor.shown = c.shown;
    EXPECT_EQ(view(field, c.level), c.expected);
    EXPECT_EQ(cells(field), 33);
}

// This copies `kReverse`, so it must stay below it: globals in one file are initialised in the
// order they are written.
const std::string kR = kReverse;

// Password mode draws one mask for each cell of the value, so "日本" gives four and a cursor on "日"
// covers two. None mode draws only a cursor cell, always in the first place: the rows with the
// cursor at 3 and at 1 expect the same line, so neither length nor position shows.
INSTANTIATE_TEST_SUITE_P(
    Modes, EchoView,
    ::testing::Values(
        EchoCase{"password, cursor at the end", EchoMode::Password, "abc", 3, true,
                 ColourLevel::Ansi256, "> ***" + kR + " " + kReset + spaces(27)},
        EchoCase{"password, cursor on b", EchoMode::Password, "abc", 1, true, ColourLevel::Ansi256,
                 "> *" + kR + "*" + kReset + "*" + spaces(28)},
        EchoCase{"password, cursor on b, 16 colours", EchoMode::Password, "abc", 1, true,
                 ColourLevel::Ansi16, "> *" + kR + "*" + kReset + "*" + spaces(28)},
        EchoCase{"password, hidden phase", EchoMode::Password, "abc", 1, false,
                 ColourLevel::Ansi256, "> ***" + spaces(28)},
        EchoCase{"password, no colour", EchoMode::Password, "abc", 3, true, ColourLevel::None,
                 "> ***" + spaces(28)},
        EchoCase{"password, a space is masked too", EchoMode::Password, "a b", 3, true,
                 ColourLevel::None, "> ***" + spaces(28)},
        EchoCase{"password, a wide character is two masks", EchoMode::Password, "日本", 2, true,
                 ColourLevel::Ansi256, "> ****" + kR + " " + kReset + spaces(26)},
        EchoCase{"password, the cursor on a wide character", EchoMode::Password, "日本", 0, true,
                 ColourLevel::Ansi256, "> " + kR + "**" + kReset + "**" + spaces(27)},
        EchoCase{"password, thirty characters", EchoMode::Password, std::string(30, 'x'), 30, true,
                 ColourLevel::Ansi256, "> " + std::string(30, '*') + kR + " " + kReset},
        EchoCase{"none, cursor at the end", EchoMode::None, "abc", 3, true, ColourLevel::Ansi256,
                 "> " + kR + " " + kReset + spaces(30)},
        EchoCase{"none, cursor on b", EchoMode::None, "abc", 1, true, ColourLevel::TrueColour,
                 "> " + kR + " " + kReset + spaces(30)},
        EchoCase{"none, wide characters", EchoMode::None, "日本", 1, true, ColourLevel::Ansi16,
                 "> " + kR + " " + kReset + spaces(30)},
        EchoCase{"none, hidden phase", EchoMode::None, "abc", 3, false, ColourLevel::Ansi256,
                 "> " + spaces(31)},
        EchoCase{"none, no colour", EchoMode::None, "abc", 3, true, ColourLevel::None,
                 "> " + spaces(31)},
        EchoCase{"normal, as ever", EchoMode::Normal, "abc", 1, true, ColourLevel::Ansi256,
                 "> a" + kR + "b" + kReset + "c" + spaces(28)}));

// An empty value has nothing to hide, so the placeholder is expected unmasked, byte for byte as in
// the normal mode.
TEST(EchoView, AnEmptyValueShowsThePlaceholderInEveryMode) {
    for (const EchoMode mode : {EchoMode::Password, EchoMode::None}) {
        TextInput field = searchField();
        setEchoMode(field, mode);
        EXPECT_EQ(view(field, ColourLevel::Ansi256), view(searchField(), ColourLevel::Ansi256));
    }
}

// The number of masks follows the value's cells, not the mask's own width: "ab" gives two masks
// either way. Two "•" leave 29 cells of fill, two "＊" take 4 cells and leave 27.
TEST(EchoView, AnotherEchoCharacter) {
    TextInput field = searchField("ab", 2);
    setEchoMode(field, EchoMode::Password);
    setEchoCharacter(field, "•");
    EXPECT_EQ(view(field, ColourLevel::None), "> ••" + spaces(29));
    // A wide mask still fills the field: the fill counts the cells drawn.
    setEchoCharacter(field, "＊");
    EXPECT_EQ(view(field, ColourLevel::None), "> ＊＊" + spaces(27));
    EXPECT_EQ(cells(field), 33);
}

// A wide value scrolls in the password mode as in the normal one: the masks stand where the
// characters would.
TEST(EchoView, APasswordScrollsLikeTheValue) {
    // The window is the one of the normal mode: 15 wide characters in view make 30 masks. After
    // home the cursor covers the two masks of the first character, 28 follow and one space fills
    // the line.
    TextInput field = press(searchField(), kWide);
    setEchoMode(field, EchoMode::Password);
    EXPECT_EQ(view(field, ColourLevel::Ansi256),
              "> " + std::string(30, '*') + kReverse + " " + kReset);
    field = press(std::move(field), {"home"});
    EXPECT_EQ(view(field, ColourLevel::Ansi256),
              "> " + kReverse + "**" + kReset + std::string(28, '*') + " ");
}

// One row of the suggestion table, where `suggestion` is the whole word offered and the view draws
// only what follows `value` in it.
struct SuggestionCase {
    const char* what;
    std::string value;
    int pos;
    std::string suggestion;
    bool shown;
    ColourLevel level;
    std::string expected;
};

// Like the one for `EchoCase`, this is found through the namespace of its argument.
void PrintTo(const SuggestionCase& c, std::ostream* os) {
    *os << c.what;
}

class SuggestionView : public ::testing::TestWithParam<SuggestionCase> {};

// The suggestion's rest takes the cells of the cursor and the fill: the line stays 33 cells.
TEST_P(SuggestionView, DrawsTheRestAfterTheValue) {
    const SuggestionCase& c = GetParam();
    TextInput field = searchField(c.value, c.pos);
    setSuggestions(field, {c.suggestion});
    setShowSuggestions(field, true);
    state(field).cursor.shown = c.shown;
    EXPECT_EQ(view(field, c.level), c.expected);
    EXPECT_EQ(cells(field), 33);
}

const std::string kG = kGrey256;

// Two bounds cut the rest. The width: after 28 letters "日" leaves one cell, too few for "本", which
// becomes a space. The character limit: 27 letters and "bcd" make 30, so "ef" is dropped although
// one cell is free. With the cursor at the end the rest's first character takes its cell; with the
// cursor inside the value the rest is one grey run.
INSTANTIATE_TEST_SUITE_P(
    Rest, SuggestionView,
    ::testing::Values(
        SuggestionCase{"on the cursor at the end", "ap", 2, "apple", true, ColourLevel::Ansi256,
                       "> ap" + kR + "p" + kReset + kG + "le" + kReset + spaces(26)},
        SuggestionCase{"hidden phase", "ap", 2, "apple", false, ColourLevel::Ansi256,
                       "> ap" + kG + "p" + kReset + kG + "le" + kReset + spaces(26)},
        SuggestionCase{"16 colours", "ap", 2, "apple", true, ColourLevel::Ansi16,
                       "> ap" + kR + "p" + kReset + kGrey16 + "le" + kReset + spaces(26)},
        SuggestionCase{"no colour", "ap", 2, "apple", true, ColourLevel::None,
                       "> apple" + spaces(26)},
        SuggestionCase{"cursor inside the value", "ap", 0, "apple", true, ColourLevel::Ansi256,
                       "> " + kR + "a" + kReset + "p" + kG + "ple" + kReset + spaces(26)},
        SuggestionCase{"a wide character that would cross the edge is left out",
                       std::string(28, 'a'), 28, std::string(28, 'a') + "日本", true,
                       ColourLevel::Ansi256,
                       "> " + std::string(28, 'a') + kR + "日" + kReset + spaces(1)},
        SuggestionCase{
            "cut at the limit", std::string(27, 'a'), 27, std::string(27, 'a') + "bcdef", true,
            ColourLevel::Ansi256,
            "> " + std::string(27, 'a') + kR + "b" + kReset + kG + "cd" + kReset + spaces(1)},
        SuggestionCase{"a wide character in the last two cells", std::string(29, 'a'), 29,
                       std::string(29, 'a') + "日", true, ColourLevel::None,
                       "> " + std::string(29, 'a') + "日"},
        SuggestionCase{"the value is the whole suggestion", "apple", 5, "apple", true,
                       ColourLevel::Ansi256, "> apple" + kR + " " + kReset + spaces(25)},
        SuggestionCase{"no match", "ax", 2, "apple", true, ColourLevel::Ansi256,
                       "> ax" + kR + " " + kReset + spaces(28)}));

TEST(SuggestionView, NoRestWhereItWouldNotFollowTheValueOrWouldShowAHiddenOne) {
    // The field is taken by value, so the one passed in stays without suggestions and serves as
    // the reference to compare with.
    const auto suggested = [](TextInput field, const std::string& suggestion) {
        setSuggestions(field, {suggestion});
        setShowSuggestions(field, true);
        return field;
    };
    // The window does not reach the value's end: the rest would not stand after what is drawn.
    const TextInput home = press(searchField(), kWide);
    // The suggestion matches, with "x" as its rest. `home` still has its cursor at the end, so
    // both sides press the key here; the window then stops at 15 of 16 characters and "x" must not
    // appear.
    const TextInput wide = press(suggested(home, joined(0, 16) + "x"), {"home"});
    EXPECT_EQ(view(wide, ColourLevel::Ansi256), view(press(home, {"home"}), ColourLevel::Ansi256));

    for (const EchoMode mode : {EchoMode::Password, EchoMode::None}) {
        TextInput field = searchField("ap", 2);
        setEchoMode(field, mode);
        // Drawn before the suggestion is set. The rest "ple" would give away that the hidden value
        // is "ap", so the line must not change.
        const std::string plain = view(field, ColourLevel::Ansi256);
        EXPECT_EQ(view(suggested(field, "apple"), ColourLevel::Ansi256), plain);
    }
}

// Neither a width nor a character limit is set here, so nothing cuts the rest and no fill follows
// it.
TEST(SuggestionView, AFieldWithoutWidthDrawsTheWholeRest) {
    TextInput field = makeTextInput();
    (void)focus(field);
    setValue(field, "ap");
    setSuggestions(field, {"apple pie"});
    setShowSuggestions(field, true);
    EXPECT_EQ(view(field, ColourLevel::Ansi256),
              "> ap" + kReverse + "p" + kReset + kGrey256 + "le pie" + kReset);
}

}  // namespace
}  // namespace searchbox::field

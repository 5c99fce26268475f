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

using terminal::ColourLevel;
using testing::press;
using testing::searchField;

const std::string kReverse = "\x1b[7m";
const std::string kGrey256 = "\x1b[38;5;240m";
const std::string kGrey16 = "\x1b[90m";
const std::string kReset = "\x1b[0m";

std::string spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

TextInput hidden(TextInput field) {
    state(field).cursor.shown = false;
    return field;
}

std::int64_t cells(const TextInput& field) {
    return text::textCellWidth(view(field, ColourLevel::None));
}

TEST(FieldView, EmptyFieldShowsThePlaceholder) {
    const TextInput field = searchField();
    ASSERT_TRUE(cursor(field).shown);
    EXPECT_EQ(view(field, ColourLevel::Ansi256), "> " + kReverse + "S" + kReset + kGrey256 +
                                                     "earch" + kReset + kGrey256 + spaces(25) +
                                                     kReset);
    EXPECT_EQ(view(field, ColourLevel::TrueColour), view(field, ColourLevel::Ansi256));
    EXPECT_EQ(view(hidden(field), ColourLevel::Ansi256), "> " + kGrey256 + "S" + kReset + kGrey256 +
                                                             "earch" + kReset + kGrey256 +
                                                             spaces(25) + kReset);
    EXPECT_EQ(view(field, ColourLevel::Ansi16), "> " + kReverse + "S" + kReset + kGrey16 + "earch" +
                                                    kReset + kGrey16 + spaces(25) + kReset);
    EXPECT_EQ(
        view(hidden(field), ColourLevel::Ansi16),
        "> " + kGrey16 + "S" + kReset + kGrey16 + "earch" + kReset + kGrey16 + spaces(25) + kReset);
    EXPECT_EQ(view(field, ColourLevel::None), "> Search" + spaces(25));
    EXPECT_EQ(view(hidden(field), ColourLevel::None), "> Search" + spaces(25));
    EXPECT_EQ(cells(field), 33);
}

TEST(FieldView, ShortValueWithTheCursorAtTheEndAndOnACharacter) {
    const TextInput atEnd = press(searchField(), {"a", "b", "c"});
    EXPECT_EQ(view(atEnd, ColourLevel::Ansi256), "> abc" + kReverse + " " + kReset + spaces(27));
    EXPECT_EQ(view(hidden(atEnd), ColourLevel::Ansi256), "> abc" + spaces(28));

    const TextInput onB = press(atEnd, {"left", "left"});
    EXPECT_EQ(view(onB, ColourLevel::Ansi256), "> a" + kReverse + "b" + kReset + "c" + spaces(28));
    EXPECT_EQ(view(hidden(onB), ColourLevel::Ansi256), "> abc" + spaces(28));
    EXPECT_EQ(view(onB, ColourLevel::Ansi16), view(onB, ColourLevel::Ansi256));
    EXPECT_EQ(view(onB, ColourLevel::None), "> abc" + spaces(28));
    EXPECT_EQ(cells(atEnd), 33);
    EXPECT_EQ(cells(onB), 33);
}

TEST(FieldView, ThirtyOneCellCharacters) {
    const std::string value = "abcdefghijklmnopqrstuvwxyz0123";
    const TextInput atEnd = press(searchField(), {value});
    EXPECT_EQ(view(atEnd, ColourLevel::Ansi256), "> " + value + kReverse + " " + kReset);
    EXPECT_EQ(cells(atEnd), 33);

    const TextInput atStart = press(atEnd, {"home"});
    EXPECT_EQ(view(atStart, ColourLevel::Ansi256),
              "> " + kReverse + "a" + kReset + value.substr(1) + " ");
    EXPECT_EQ(cells(atStart), 33);
}

// Sixteen characters two cells wide, one key at a time.
const std::vector<std::string> kWide = {"一", "二", "三", "四", "五", "六", "七", "八",
                                        "九", "十", "百", "千", "万", "亿", "兆", "京"};

std::string joined(std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += kWide[i];
    return out;
}

TEST(FieldView, SixteenWideCharactersScrollToKeepTheCursorInView) {
    const TextInput typed = press(searchField(), kWide);
    EXPECT_EQ(visibleWindow(typed), (VisibleWindow{1, 16}));
    EXPECT_EQ(view(typed, ColourLevel::Ansi256), "> " + joined(1, 16) + kReverse + " " + kReset);
    EXPECT_EQ(cells(typed), 33);

    const TextInput home = press(typed, {"home"});
    EXPECT_EQ(visibleWindow(home), (VisibleWindow{0, 15}));
    EXPECT_EQ(view(home, ColourLevel::Ansi256),
              "> " + kReverse + kWide[0] + kReset + joined(1, 15) + " ");
    EXPECT_EQ(cells(home), 33);

    // Moving right past the window's end: the character under the cursor is not drawn.
    std::vector<std::string> rights(15, "right");
    const TextInput right = press(home, rights);
    EXPECT_EQ(visibleWindow(right), (VisibleWindow{1, 15}));
    EXPECT_EQ(view(right, ColourLevel::Ansi256),
              "> " + joined(1, 15) + kReverse + " " + kReset + spaces(2));
}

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

TEST(FieldView, EmptyingTheValueBringsThePlaceholderBack) {
    const TextInput field = press(searchField(), {"a", "b", "backspace", "backspace"});
    EXPECT_EQ(view(field, ColourLevel::Ansi256), view(searchField(), ColourLevel::Ansi256));
    EXPECT_EQ(view(press(searchField(), {"x", "y", "home", "ctrl+k"}), ColourLevel::None),
              "> Search" + spaces(25));
}

TEST(FieldView, WithoutWidthOrPlaceholder) {
    TextInput field = makeTextInput();
    (void)focus(field);
    EXPECT_EQ(view(field, ColourLevel::Ansi256), "> " + kReverse + " " + kReset);
    field = press(std::move(field), {"abc"});
    EXPECT_EQ(view(field, ColourLevel::None), "> abc ");
}

}  // namespace
}  // namespace searchbox::field

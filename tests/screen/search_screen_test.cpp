// The search screen as a value: the loading state, the box and its placement (a window too large
// to fill included), the settings handed to initialModel, the quit keys.
#include "search_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "searchbox/core/window_size.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/input/key_event.h"
#include "searchbox/text/cell_width.h"
#include "terminal/core/runner_commands.h"

namespace searchbox {
namespace {

using core::Msg;
using core::QuitMsg;
using core::WindowSizeMsg;
using input::KeyEvent;
using input::KeyKind;

std::vector<std::string> rowsOf(const std::string& frame) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = frame.find('\n', start);
        rows.push_back(frame.substr(start, lf == std::string::npos ? lf : lf - start));
        if (lf == std::string::npos) return rows;
        start = lf + 1;
    }
}

std::string spaces(std::int64_t n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// The screen as set up with nothing detected: no colour, narrow ambiguous characters, no
// clipboard program.
model start() {
    return initialModel(Settings{});
}

model sized(std::int64_t width, std::int64_t height) {
    return start().Update(Msg(WindowSizeMsg{width, height})).first;
}

bool quits(const core::Cmd& command) {
    if (!command) return false;
    const Msg msg = command();
    return core::msgAs<QuitMsg>(msg) != nullptr;
}

// The field's own line, at the colour level the model carries.
std::string fieldLine() {
    const model started = start();
    return field::view(started.textInput, started.colourLevel);
}

TEST(SearchScreen, ShowsLoadingUntilTheWindowSizeIsKnown) {
    EXPECT_EQ(start().View(), "loading...");
    EXPECT_EQ(sized(0, 24).View(), "loading...");
    // A width of 0 brings the loading state back.
    EXPECT_EQ(sized(80, 24).Update(Msg(WindowSizeMsg{0, 24})).first.View(), "loading...");
}

// View reads only the model: the colour level it carries styles the field, whatever the
// process's own level is.
TEST(SearchScreen, TheColourLevelComesFromTheModel) {
    model plain = sized(80, 24);
    plain.colourLevel = style::ColourLevel::None;
    model coloured = plain;
    coloured.colourLevel = style::ColourLevel::Ansi256;
    EXPECT_EQ(plain.View().find("\x1b["), std::string::npos);
    EXPECT_NE(coloured.View().find("\x1b[38;5;240m"), std::string::npos);
}

TEST(SearchScreen, TheColourLevelOfTheSettingsStylesTheField) {
    Settings settings;
    settings.colourLevel = style::ColourLevel::Ansi256;
    const model coloured = initialModel(settings).Update(Msg(WindowSizeMsg{80, 24})).first;
    EXPECT_EQ(coloured.colourLevel, style::ColourLevel::Ansi256);
    EXPECT_NE(coloured.View().find("\x1b[38;5;240m"), std::string::npos);
}

// Ambiguous characters count two cells in the field's scans only under the East Asian setting:
// after 14 wide characters and 3 ambiguous ones (31 cells as the box measures them) the window
// reaching left from the cursor at the end takes one character fewer.
TEST(SearchScreen, TheEastAsianSettingReachesTheField) {
    for (const bool eastAsian : {false, true}) {
        Settings settings;
        settings.eastAsianWidth = eastAsian;
        model typed = initialModel(settings).Update(Msg(WindowSizeMsg{80, 24})).first;
        EXPECT_EQ(field::eastAsianWidth(typed.textInput), eastAsian);
        const KeyEvent value{KeyKind::Text, "一二三四五六七八九十百千万亿±±±", false, true};
        typed = typed.Update(Msg(value)).first;
        ASSERT_EQ(field::position(typed.textInput), 17);
        EXPECT_EQ(field::visibleWindow(typed.textInput).first, eastAsian ? 2 : 1)
            << "East Asian " << eastAsian;
        EXPECT_EQ(field::visibleWindow(typed.textInput).end, 17);
    }
}

// ctrl+v runs the clipboard program of the settings, whatever the process would choose.
TEST(SearchScreen, ThePasteRunsTheClipboardChoiceOfTheSettings) {
    struct Case {
        const char* what;
        clipboard::ClipboardChoice clipboard;
        std::string error;
    };
    const Case cases[] = {
        {"no program", clipboard::ClipboardChoice{},
         "No clipboard utilities available. Please install xsel, xclip, wl-clipboard or "
         "Termux:API add-on for termux-clipboard-get/set."},
        {"a program that is not there",
         {true, {"xclip", "-out"}, "/nonexistent/searchbox-test/xclip", false},
         "cannot start xclip: no such file or directory"},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.clipboard = c.clipboard;
        const model pasting = initialModel(settings).Update(Msg(WindowSizeMsg{80, 24})).first;
        const auto [after, paste] = pasting.Update(Msg(KeyEvent{KeyKind::CtrlV, "", false, false}));
        ASSERT_TRUE(paste) << c.what;
        const Msg msg = paste();
        const auto* failure = core::msgAs<field::PasteErrorMsg>(msg);
        ASSERT_NE(failure, nullptr) << c.what;
        EXPECT_EQ(failure->error.text, c.error) << c.what;
        EXPECT_EQ(after.View(), pasting.View()) << c.what;
    }
}

TEST(SearchScreen, FieldLineIs33Cells) {
    EXPECT_EQ(text::textCellWidth(fieldLine()), 33);
}

TEST(SearchScreen, DrawsTheBoxCentredAt80By24) {
    const std::vector<std::string> rows = rowsOf(sized(80, 24).View());
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], spaces(21) + "┏" + repeat("━", 35) + "┓" + spaces(22));
    EXPECT_EQ(rows[1], spaces(21) + "┃ " + fieldLine() + " ┃" + spaces(22));
    EXPECT_EQ(rows[2], spaces(21) + "┗" + repeat("━", 35) + "┛" + spaces(22));
    for (std::size_t i = 3; i < rows.size(); ++i) EXPECT_EQ(rows[i], spaces(80)) << "row " << i;
    for (const std::string& row : rows) EXPECT_EQ(text::textCellWidth(row), 80);
}

struct PlacementCase {
    std::int64_t width, height;
    std::int64_t before, after;  // spaces around each box row; -1: the row stays as it is
    std::size_t rows;
    std::int64_t blankWidth;  // width of the rows below the box
    friend void PrintTo(const PlacementCase& c, std::ostream* os) {
        *os << c.width << "x" << c.height;
    }
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PlacesTheBoxWithTheOddSpaceToTheRight) {
    const PlacementCase& c = GetParam();
    const std::vector<std::string> rows = rowsOf(sized(c.width, c.height).View());
    ASSERT_EQ(rows.size(), c.rows);
    const std::string top = "┏" + repeat("━", 35) + "┓";
    if (c.before < 0) {
        EXPECT_EQ(rows[0], top);
    } else {
        EXPECT_EQ(rows[0], spaces(c.before) + top + spaces(c.after));
    }
    EXPECT_EQ(text::textCellWidth(rows[1]), std::max<std::int64_t>(c.width, 37));
    for (std::size_t i = 3; i < rows.size(); ++i) EXPECT_EQ(rows[i], spaces(c.blankWidth));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Placement,
    testing::Values(PlacementCase{38, 24, 0, 1, 24, 38}, PlacementCase{39, 24, 1, 1, 24, 39},
                    PlacementCase{120, 24, 41, 42, 24, 120}, PlacementCase{37, 24, -1, -1, 24, 37},
                    PlacementCase{20, 24, -1, -1, 24,
                                  37},  // nothing cut, blanks as wide as the box
                    PlacementCase{80, 4, 21, 22, 4, 80}, PlacementCase{80, 3, 21, 22, 3, 80},
                    PlacementCase{80, 2, 21, 22, 3, 80}, PlacementCase{80, 1, 21, 22, 3, 80},
                    PlacementCase{80, 0, 21, 22, 3, 80}));

TEST(SearchScreen, WindowSizeIsStoredAndReachesTheField) {
    const auto [next, command] = start().Update(Msg(WindowSizeMsg{80, 24}));
    EXPECT_EQ(next.width, 80);
    EXPECT_EQ(next.height, 24);
    EXPECT_FALSE(command);  // the field answers a window size with nothing
}

struct QuitCase {
    const char* label;
    KeyEvent key;
    friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.label; }
};

class QuitKeys : public testing::TestWithParam<QuitCase> {};

TEST_P(QuitKeys, QuitAndLeaveTheFieldAlone) {
    const model start = sized(80, 24);
    const auto [next, command] = start.Update(Msg(GetParam().key));
    EXPECT_TRUE(quits(command));
    EXPECT_EQ(next.View(), start.View());
}

INSTANTIATE_TEST_SUITE_P(
    Names, QuitKeys,
    testing::Values(QuitCase{"q", {KeyKind::Text, "q", false, false}},
                    QuitCase{"ctrl_c", {KeyKind::CtrlC, "", false, false}},
                    // Six characters typed fast enough to arrive as one key event.
                    QuitCase{"ctrl_c_as_text", {KeyKind::Text, "ctrl+c", false, false}}),
    [](const auto& info) { return std::string(info.param.label); });

struct FieldKeyCase {
    const char* label;
    KeyEvent key;
    bool insertsText;
    friend void PrintTo(const FieldKeyCase& c, std::ostream* os) { *os << c.label; }
};

class FieldKeys : public testing::TestWithParam<FieldKeyCase> {};

TEST_P(FieldKeys, ReachTheFieldWithoutQuitting) {
    const model start = sized(80, 24);
    const auto [next, command] = start.Update(Msg(GetParam().key));
    if (GetParam().insertsText) {
        EXPECT_NE(next.View(), start.View()) << "the characters should be in the field";
    } else {
        EXPECT_FALSE(command);
        EXPECT_EQ(next.View(), start.View());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FieldKeys,
    testing::Values(FieldKeyCase{"capital_q", {KeyKind::Text, "Q", false, false}, true},
                    FieldKeyCase{"pasted_q", {KeyKind::Text, "q", false, true}, true},
                    FieldKeyCase{"qq", {KeyKind::Text, "qq", false, false}, true},
                    FieldKeyCase{"alt_q", {KeyKind::Text, "q", true, false}, true},
                    FieldKeyCase{"alt_ctrl_c", {KeyKind::CtrlC, "", true, false}, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The runner hands the model over by move; a caller that keeps the model gets a copy updated.
// Both make the same next model, and the copy leaves the model it was made from as it was.
TEST(SearchScreen, HandedOverByMoveItBecomesTheNextModelACopyWouldBe) {
    const std::vector<Msg> messages = {
        Msg(WindowSizeMsg{80, 24}),
        Msg(KeyEvent{KeyKind::Text, "find", false, false}),
        Msg(KeyEvent{KeyKind::Space, " ", false, false}),
        Msg(KeyEvent{KeyKind::Left, "", false, false}),
        Msg(KeyEvent{KeyKind::Backspace, "", false, false}),
        Msg(WindowSizeMsg{41, 7}),
        Msg(KeyEvent{KeyKind::Text, "q", false, false}),
    };
    model copied = start();
    model moved = start();
    for (const Msg& msg : messages) {
        const std::string before = copied.View();
        auto [fromCopy, copyCommand] = copied.Update(msg);
        EXPECT_EQ(copied.View(), before);
        auto [fromMove, moveCommand] = std::move(moved).Update(msg);
        EXPECT_EQ(fromMove.View(), fromCopy.View());
        EXPECT_EQ(quits(moveCommand), quits(copyCommand));
        EXPECT_EQ(static_cast<bool>(moveCommand), static_cast<bool>(copyCommand));
        copied = std::move(fromCopy);
        moved = std::move(fromMove);
    }
    EXPECT_NE(moved.View(), start().View());
}

TEST(SearchScreen, DrawBoxPadsEveryLineToTheWidest) {
    EXPECT_EQ(drawBox("ab\ncdef"), "┏━━━━━━┓\n┃ ab   ┃\n┃ cdef ┃\n┗━━━━━━┛");
    EXPECT_EQ(drawBox("a\tb"), "┏━━━━━━━━┓\n┃ a    b ┃\n┗━━━━━━━━┛");
    EXPECT_EQ(drawBox("a\r\nb"), "┏━━━┓\n┃ a ┃\n┃ b ┃\n┗━━━┛");
    // Escape sequences stay between the edges and take no cells.
    EXPECT_EQ(drawBox("\x1b[7mx\x1b[0m"), "┏━━━┓\n┃ \x1b[7mx\x1b[0m ┃\n┗━━━┛");
    // Edges far wider than any window of the field.
    const std::string wide(200, 'x');
    EXPECT_EQ(drawBox(wide),
              "┏" + repeat("━", 202) + "┓\n┃ " + wide + " ┃\n┗" + repeat("━", 202) + "┛");
}

TEST(SearchScreen, PlaceInWindowMakesEachRowUpToTheWidthAndFillsTheRowsBelow) {
    EXPECT_EQ(placeInWindow("ab\nc", 6, 4), "  ab  \n  c   \n      \n      ");
    EXPECT_EQ(placeInWindow("ab\nc", 3, 2), "ab \nc  ");
    // Escape sequences take no cells; nothing is cut from a window too small.
    EXPECT_EQ(placeInWindow("\x1b[7ma\x1b[0m", 4, 1), " \x1b[7ma\x1b[0m  ");
    EXPECT_EQ(placeInWindow("abc\nd", 2, 1), "abc\nd");
    EXPECT_EQ(placeInWindow("abc\nd", 2, 3), "abc\nd\n   ");
}

// Up to a million cells a frame fills its window cell for cell; past it (no real terminal comes
// near) it holds the box's rows with their left margins alone, and the painter erases the rest.
// One row per side of the bound, each way a window can pass it.
struct BoundCase {
    std::int64_t width, height;
    std::size_t rows;            // the frame's
    std::int64_t before, after;  // spaces around each box row; -1: the row stays as it is
};

class FilledCells : public testing::TestWithParam<BoundCase> {};

TEST_P(FilledCells, OnlyAWindowPastAMillionCellsLeavesTheFillOut) {
    const BoundCase& c = GetParam();
    const std::vector<std::string> rows = rowsOf(sized(c.width, c.height).View());
    ASSERT_EQ(rows.size(), c.rows);
    const std::string top = "┏" + repeat("━", 35) + "┓";
    EXPECT_EQ(rows[0], c.before < 0 ? top : spaces(c.before) + top + spaces(c.after));
    const std::string blank = spaces(std::max<std::int64_t>(c.width, 37));
    for (std::size_t i = 3; i < rows.size(); ++i) ASSERT_EQ(rows[i], blank) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FilledCells,
    testing::Values(BoundCase{1024, 1024, 1024, 493, 494},  // exactly a million: filled
                    BoundCase{1025, 1024, 3, 494, 0},       // one column more
                    BoundCase{1024, 1025, 3, 493, 0},       // one row more
                    BoundCase{20, 28339, 28339, -1, -1},    // 37 x 28339, under the bound
                    BoundCase{20, 28340, 3, -1, -1},        // rows as wide as the box
                    BoundCase{65535, 2, 3, 32749, 32749},   // wide but three rows
                    BoundCase{65535, 65535, 3, 32749, 0}));

// The frame, written straight into its window, against the box built row by row from the
// field's line and placed with placeInWindow: the same bytes for a plain, a styled, a wide, a
// scrolled line and one whose bytes far outnumber its cells (combining marks), in windows
// placed, unplaced, unfilled and below the box's height, and after bytes the string held.
TEST(SearchScreen, ViewIsTheFieldsLineBoxedAndPlacedInTheWindow) {
    struct Line {
        const char* label;
        style::ColourLevel level;
        std::string typed;
    };
    const Line lines[] = {
        {"placeholder", style::ColourLevel::None, ""},
        {"styled placeholder", style::ColourLevel::Ansi256, ""},
        {"typed", style::ColourLevel::TrueColour, "abc"},
        {"wide", style::ColourLevel::Ansi16, "漢字かな"},
        {"scrolled", style::ColourLevel::Ansi16, std::string(40, 'w')},
        {"combining", style::ColourLevel::TrueColour, "e" + repeat("\u0301", 29)}};
    const WindowSizeMsg windows[] = {{80, 24}, {38, 24},     {37, 24},     {20, 3},   {80, 0},
                                     {1, 1},   {1024, 1024}, {1025, 1024}, {65535, 2}};
    for (const Line& line : lines) {
        Settings settings;
        settings.colourLevel = line.level;
        model typed = initialModel(settings);
        if (!line.typed.empty())
            typed = typed.Update(Msg(KeyEvent{KeyKind::Text, line.typed, false, false})).first;
        const std::string field = field::view(typed.textInput, line.level);
        const auto edge = repeat("━", static_cast<int>(text::textCellWidth(field)) + 2);
        const std::string box = "┏" + edge + "┓\n┃ " + field + " ┃\n┗" + edge + "┛";
        for (const WindowSizeMsg& window : windows) {
            const model shown = typed.Update(Msg(window)).first;
            const std::string expected = placeInWindow(box, window.width, window.height);
            EXPECT_EQ(shown.View(), expected)
                << line.label << " at " << window.width << "x" << window.height;
            std::string after = "kept";
            shown.View(after);
            EXPECT_EQ(after, "kept" + expected)
                << line.label << " at " << window.width << "x" << window.height;
        }
    }
}

// A window of 65535 x 65535 cells (the most a terminal can report) once made each frame four
// GiB of spaces: the frame is now the three box rows with their left margins, its bytes bounded
// by what is drawn.
TEST(SearchScreen, TheLargestWindowMakesAFrameOfTheBoxRowsAlone) {
    const Msg typed(KeyEvent{KeyKind::Text, "abc", false, false});
    const std::string frame = sized(65535, 65535).Update(typed).first.View();
    // The same box as at 80 x 24, where it stands after 21 spaces and before 22.
    const std::vector<std::string> ordinary = rowsOf(sized(80, 24).Update(typed).first.View());
    const std::vector<std::string> rows = rowsOf(frame);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string box = ordinary[i].substr(21, ordinary[i].size() - 21 - 22);
        EXPECT_EQ(rows[i], spaces(32749) + box) << "row " << i;
    }
    EXPECT_LT(frame.size(), std::size_t{3} * (32749 + 200));
}

TEST(SearchScreen, PlaceInWindowLeavesTheFillOutPastAMillionCells) {
    EXPECT_EQ(placeInWindow("ab\nc", 2000, 1000), spaces(999) + "ab\n" + spaces(999) + "c");
    EXPECT_EQ(placeInWindow("abc\nd", 2, 600000), "abc\nd");
    EXPECT_EQ(rowsOf(placeInWindow("ab\nc", 1000, 1000)).size(), 1000u);
}

}  // namespace
}  // namespace searchbox

// The program in real terminal emulators (xterm, urxvt, st, kitty, xfce4-terminal) on a virtual X
// display of its own: keys pressed through xdotool, and the screen read back through each
// emulator's own means (a dump, kitty's remote control, VTE's accessibility interface), so what
// is checked is what the emulator itself shows. Each state is waited for; nothing sleeps for a
// set time. An emulator that is missing fails the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/screen_dump.h"
#include "emulator/x_display.h"

namespace searchbox::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The window is exactly as wide as the box, so that a row which the emulator draws wider than
// the program counts it runs into the last column: with autowrap on it would spill into the row
// below.
constexpr int kColumns = 37;
constexpr int kRows = 10;
constexpr auto kPatience = std::chrono::seconds(30);

const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one cluster
const std::string kGirl = "\U0001F467";

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// A folder of the test's own; removed at the end unless the test failed (its dumps and logs
// then stay for a look).
class TempFolder {
  public:
    TempFolder() {
        std::error_code failed;
        fs::path base = fs::temp_directory_path(failed);
        if (failed) base = "/tmp";
        std::string pattern = (base / "searchbox-emulator-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty() && !::testing::Test::HasFailure()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Dumps the screen until the condition holds; a failure that shows the last screen otherwise.
::testing::AssertionResult waitForScreen(Emulator& emulator, const std::string& what,
                                         const std::function<bool(const Screen&)>& condition) {
    const auto deadline = Clock::now() + kPatience;
    std::optional<Screen> last;
    do {
        if (std::optional<Screen> screen = emulator.dump()) {
            if (condition(*screen)) return ::testing::AssertionSuccess();
            last = std::move(screen);
        }
    } while (Clock::now() < deadline && emulator.running());
    return ::testing::AssertionFailure()
           << "waited in vain for " << what << (emulator.running() ? "" : " (the emulator ended)")
           << "; the screen last showed:\n"
           << (last ? last->describe() : "(no dump)") << "notes in " << emulator.folder();
}

::testing::AssertionResult waitForBox(Emulator& emulator, const std::string& what,
                                      const std::function<bool(const BoxView&)>& condition) {
    return waitForScreen(emulator, what, [&](const Screen& screen) {
        const std::optional<BoxView> box = findBox(screen);
        return box && condition(*box);
    });
}

// One edit on a field emptied first (Ctrl+E, Ctrl+U) and given its starting text: keys
// pressed, then text typed; then the value and the text before the cursor that the screen must
// show. The character typed after a motion shows where it left the cursor, also in st, whose
// dump has no attributes; each step types its own, so no step can pass on the screen of the one
// before.
struct Step {
    std::string what;
    std::string start;
    std::vector<std::string> keys;
    std::string typed;
    std::string value;
    std::string beforeCursor;
};

const std::vector<Step> kEditingSteps = {
    {"typing", "", {}, "alpha beta", "alpha beta", "alpha beta"},
    {"Ctrl+Left", "alpha beta", {"ctrl+Left"}, "1", "alpha 1beta", "alpha 1"},
    {"Ctrl+Right", "alpha beta", {"ctrl+a", "ctrl+Right"}, "2", "alpha2 beta", "alpha2"},
    {"Alt+Left", "alpha beta", {"alt+Left"}, "3", "alpha 3beta", "alpha 3"},
    {"Alt+Right", "alpha beta", {"ctrl+a", "alt+Right"}, "4", "alpha4 beta", "alpha4"},
    {"Home", "alpha beta", {"Home"}, "5", "5alpha beta", "5"},
    {"End", "alpha beta", {"ctrl+a", "End"}, "6", "alpha beta6", "alpha beta6"},
    {"Delete", "alpha beta", {"ctrl+a", "Delete"}, "", "lpha beta", ""},
    {"Alt+Delete", "alpha beta", {"ctrl+a", "alt+Delete"}, "7", "7 beta", "7"},
    {"Alt+B", "alpha beta", {"alt+b"}, "8", "alpha 8beta", "alpha 8"},
    {"Alt+F", "alpha beta", {"ctrl+a", "alt+f"}, "9", "alpha9 beta", "alpha9"},
    {"Alt+D", "alpha beta", {"ctrl+a", "alt+d"}, "0", "0 beta", "0"},
    // Typed one character at a time, a q would quit: this alphabet has none.
    {"the 30-character limit",
     "",
     {},
     "abcdefghijklmnoprstuvwxyz0123456789",
     "abcdefghijklmnoprstuvwxyz01234",
     "abcdefghijklmnoprstuvwxyz01234"},
};

// Keys that an emulator sends in a form no program can tell apart from another key.
struct Unsupported {
    EmulatorKind kind;
    std::string step;
    std::string why;
};
const std::vector<Unsupported> kUnsupported = {
    {EmulatorKind::St, "Alt+Delete", "st sends Delete's CSI P for Alt+Delete too (Alt+D works)"},
    {EmulatorKind::Xfce4Terminal, "Alt+F",
     "xfce4-terminal opens its File menu on Alt+F (Alt+Right and Ctrl+Right work)"},
    // VTE writes the ESC of an Alt+letter apart from the letter when it is busy (2 in 30 on a
    // loaded machine); an ESC alone at the end of a read is the Esc key, with no time-out, so the
    // letter is typed. Alt+Left, Alt+Right and Alt+Delete come whole.
    {EmulatorKind::Xfce4Terminal, "Alt+B", "VTE may write Alt+B's ESC apart from the b"},
    {EmulatorKind::Xfce4Terminal, "Alt+D", "VTE may write Alt+D's ESC apart from the d"},
};

bool unsupported(EmulatorKind kind, const std::string& step) {
    return std::any_of(kUnsupported.begin(), kUnsupported.end(),
                       [&](const Unsupported& u) { return u.kind == kind && u.step == step; });
}

class EmulatorTest : public ::testing::TestWithParam<EmulatorKind> {};

TEST_P(EmulatorTest, EditingKeysWideClustersAndTheShellGivenBack) {
    const EmulatorKind kind = GetParam();
    // xterm's and urxvt's dumps and kitty's text carry reverse video, so they show the cursor
    // itself; st's dump and VTE's accessible text do not.
    const bool showsCursor = kind != EmulatorKind::St && kind != EmulatorKind::Xfce4Terminal;
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::string error;
    std::optional<XDisplay> display = XDisplay::start(folder.path() + "/xvfb.log", error);
    ASSERT_TRUE(display) << error;
    std::unique_ptr<Emulator> emulator =
        Emulator::start(*display, kind, SEARCHBOX_BINARY, folder.path(), kColumns, kRows, error);
    ASSERT_TRUE(emulator) << error;

    ASSERT_TRUE(
        waitForScreen(*emulator, "the shell session's first lines", [](const Screen& screen) {
            return screen.rows.size() > 1 && screen.rows[0] == "shell screen, line one" &&
                   screen.rows[1] == "shell screen, line two";
        }));
    ASSERT_TRUE(emulator->letTheSessionGo());
    ASSERT_TRUE(waitForBox(
        *emulator, "the placeholder with the cursor on its first letter", [&](const BoxView& box) {
            return box.value == "Search" && (!showsCursor || box.beforeCursor == "");
        }));

    // Each step is checked on its own, so that one key that fails does not hide the others.
    for (const Step& step : kEditingSteps) {
        if (unsupported(kind, step.what)) continue;
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(emulator->keys({"ctrl+e", "ctrl+u"}));
        if (!step.start.empty()) {
            ASSERT_TRUE(emulator->type(step.start));
        }
        if (!step.keys.empty()) {
            ASSERT_TRUE(emulator->keys(step.keys));
        }
        if (!step.typed.empty()) {
            ASSERT_TRUE(emulator->type(step.typed));
        }
        EXPECT_TRUE(
            waitForBox(*emulator, "the value \"" + step.value + "\"", [&](const BoxView& box) {
                return box.value == step.value &&
                       (!showsCursor || box.beforeCursor == step.beforeCursor);
            }));
    }

    // The emulators draw the family as three 2-cell emoji, four cells more than the program
    // counts for its one cluster: the row runs into the last column and must stay there.
    ASSERT_TRUE(emulator->keys({"ctrl+u"}));
    ASSERT_TRUE(emulator->type(kFamily));
    ASSERT_TRUE(
        waitForScreen(*emulator, "the family emoji on the screen", [&](const Screen& screen) {
            return std::any_of(screen.rows.begin(), screen.rows.end(), [&](const std::string& row) {
                return row.find(kGirl) != std::string::npos;
            });
        }));
    EXPECT_TRUE(waitForScreen(*emulator, "all three box rows whole", [&](const Screen& screen) {
        const std::optional<BoxView> box = findBox(screen);
        return box && box->top == 0 && box->topRow == "┏" + repeat("━", 35) + "┓" &&
               box->bottomRow == "┗" + repeat("━", 35) + "┛" && box->fieldRow.starts_with("┃ > ") &&
               box->fieldRow.ends_with("┃") && screen.rows.size() > 3 && screen.rows[3].empty();
    }));

    // q gives the shell its screen back, with the terminal's settings as they were.
    ASSERT_TRUE(emulator->keys({"q"}));
    ASSERT_TRUE(waitForScreen(*emulator, "the shell's screen", [](const Screen& screen) {
        if (screen.rows.size() < 3 || screen.rows[0] != "shell screen, line one" ||
            screen.rows[1] != "shell screen, line two" ||
            screen.rows[2] != "back in the shell, status 0")
            return false;
        for (const std::string& row : screen.rows) {
            if (row.find("┃") != std::string::npos || row.find("━") != std::string::npos)
                return false;
        }
        return true;
    }));
    const std::string before = emulator->note("stty-before");
    EXPECT_NE(before, "");
    EXPECT_EQ(emulator->note("stty-after"), before);
}

INSTANTIATE_TEST_SUITE_P(Terminals, EmulatorTest,
                         ::testing::Values(EmulatorKind::Xterm, EmulatorKind::Urxvt,
                                           EmulatorKind::St, EmulatorKind::Kitty,
                                           EmulatorKind::Xfce4Terminal),
                         [](const ::testing::TestParamInfo<EmulatorKind>& info) {
                             // A test name takes letters, digits and underscores only.
                             std::string name = emulatorName(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The dump readers, on the forms the emulators write (VTE's text is plain rows, as st's).
// An inline model in each emulator: its rows below the shell's
// lines, which stay; the answer printed where its rows were, the shell's next line after it.
class InlineEmulatorTest : public ::testing::TestWithParam<EmulatorKind> {};

TEST_P(InlineEmulatorTest, DrawsBelowTheShellsLinesAndGivesThemBack) {
    const EmulatorKind kind = GetParam();
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // The session runs one program without arguments: a script that execs the model with its.
    const std::string program = folder.path() + "/inline-model";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nexec '" << SEARCHBOX_INLINE_PROGRAM << "' 5 2\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    std::string error;
    std::optional<XDisplay> display = XDisplay::start(folder.path() + "/xvfb.log", error);
    ASSERT_TRUE(display) << error;
    std::unique_ptr<Emulator> emulator =
        Emulator::start(*display, kind, program, folder.path(), kColumns, kRows, error);
    ASSERT_TRUE(emulator) << error;

    const auto shellLines = [](const Screen& screen) {
        return screen.rows.size() > 4 && screen.rows[0] == "shell screen, line one" &&
               screen.rows[1] == "shell screen, line two";
    };
    ASSERT_TRUE(waitForScreen(*emulator, "the shell session's first lines", shellLines));
    ASSERT_TRUE(emulator->letTheSessionGo());
    // Keys typed before the program has the terminal would be echoed by it: wait for the frame.
    ASSERT_TRUE(waitForScreen(*emulator, "the first frame", [&](const Screen& s) {
        return shellLines(s) && s.rows[4] == "typed:";
    }));
    ASSERT_TRUE(emulator->type("ab"));
    ASSERT_TRUE(waitForScreen(*emulator, "the frame below the shell's lines", [&](const Screen& s) {
        return shellLines(s) && s.rows[2] == "line 1" && s.rows[3] == "line 2" &&
               s.rows[4] == "typed: ab" && (s.rows.size() < 6 || s.rows[5].empty());
    }));

    ASSERT_TRUE(emulator->keys({"q"}));
    ASSERT_TRUE(waitForScreen(*emulator, "the answer where the rows were", [&](const Screen& s) {
        if (!shellLines(s) || s.rows[2] != "ab" || s.rows[3] != "back in the shell, status 0")
            return false;
        return std::none_of(s.rows.begin(), s.rows.end(), [](const std::string& row) {
            return row.find("line 1") != std::string::npos ||
                   row.find("typed") != std::string::npos;
        });
    }));
    const std::string before = emulator->note("stty-before");
    EXPECT_NE(before, "");
    EXPECT_EQ(emulator->note("stty-after"), before);
}

INSTANTIATE_TEST_SUITE_P(Terminals, InlineEmulatorTest,
                         ::testing::Values(EmulatorKind::Xterm, EmulatorKind::Urxvt,
                                           EmulatorKind::St, EmulatorKind::Kitty,
                                           EmulatorKind::Xfce4Terminal),
                         [](const ::testing::TestParamInfo<EmulatorKind>& info) {
                             std::string name = emulatorName(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ScreenDump, RowsAndTheStartOfReverseVideo) {
    struct Case {
        std::string what;
        std::string dump;
        std::vector<std::string> rows;
        std::optional<Screen::Position> reverseStart;
    };
    const std::vector<Case> cases = {
        {"xterm: line size, SGR resets, CR LF; reverse marked where it starts",
         "\x1b#5\x1b[0m  ┃ > ab\x1b[0;7m        ┃  \x1b[0m\r\n\x1b#5\x1b[0m  x\x1b[0m\r\n",
         {"  ┃ > ab        ┃", "  x"},
         Screen::Position{0, 10}},
        {"urxvt: reverse switched on and off",
         "x\x1b[7m \x1b[27my\nz\x1b[7mw\x1b[27m\n",
         {"x y", "zw"},
         Screen::Position{0, 1}},
        {"a reverse space at the end of a row stays a cell",
         "ab\x1b[7m \x1b[27m\n",
         {"ab"},
         Screen::Position{0, 2}},
        {"xterm: the second cell of a wide character",
         "\x1b#5\x1b[0m> \U0001F468\uFFFF!\x1b[0m\r\n",
         {"> \U0001F468!"},
         std::nullopt},
        {"st: plain rows, the last without LF", "one  \n\ntwo", {"one", "", "two"}, std::nullopt},
        {"kitty: a reset before each row, colours with colons",
         "\x1b[m\xe2\x94\x83 > \x1b[38:5:240mab\x1b[39m\x1b[7mc\x1b[27m  \n\x1b[m  \n",
         {"┃ > abc", ""},
         Screen::Position{0, 8}},
        {"colours alone are no reverse video",
         "\x1b[0;90mSearch\x1b[0m\n",
         {"Search"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Screen screen = parseScreenDump(c.dump);
        EXPECT_EQ(screen.rows, c.rows);
        EXPECT_EQ(screen.reverseStart, c.reverseStart);
    }
}

// kitty 0.41's get-text leaves out the blank rows at the bottom, 0.26 printed them: both read as
// the same whole screen, and a reader that waited for every row would wait for ever.
TEST(ScreenDump, ScreensPrintedWithoutTheirTrailingBlankRowsAreWhole) {
    struct Case {
        std::string what;
        std::string printed;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"every row printed (kitty 0.26)",
         "\x1b[m$ x\n\x1b[m\n\x1b[m\n\x1b[m\n",
         {"$ x", "", "", ""}},
        {"trailing blank rows left out (kitty 0.41)", "\x1b[m$ x\n", {"$ x", "", "", ""}},
        {"the last row without LF", "$ x\n\ny", {"$ x", "", "y", ""}},
        {"more rows than the window: the first count", "a\nb\nc\nd\ne\n", {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseScreenDump(wholeScreen(c.printed, 4)).rows, c.rows) << c.what;
}

TEST(ScreenDump, FindsTheBoxItsValueAndTheCursor) {
    const Screen screen = parseScreenDump(
        "shell\n"
        " ┏━━━━━━━━━┓\n"
        " ┃ > ab\x1b[7mc\x1b[27md   ┃\n"
        " ┗━━━━━━━━━┛\n");
    const std::optional<BoxView> box = findBox(screen);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->top, 1u);
    EXPECT_EQ(box->value, "abcd");
    EXPECT_EQ(box->beforeCursor, "ab");
    EXPECT_EQ(box->bottomRow, " ┗━━━━━━━━━┛");
    EXPECT_FALSE(findBox(parseScreenDump("┏━┓\nno border\n┗━┛\n")));
    EXPECT_EQ(findBox(parseScreenDump("┏━┓\n┃ x┃\n┗━┛\n"))->value, std::nullopt);
}

}  // namespace
}  // namespace searchbox::test

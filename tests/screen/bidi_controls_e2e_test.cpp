// Bidirectional controls pasted into the real program under a pseudo-terminal, bracketed and from
// a fake clipboard program: none of them reaches the terminal, so a terminal that reorders text
// cannot turn the field's row round, and the characters around them are inserted in order.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::TempDir;
using test::VtermScreen;
using test::waitForField;

// U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069, as UTF-8.
const std::vector<std::string> kBidiControls = {
    "\u061c", "\u200e", "\u200f", "\u202a", "\u202b", "\u202c",
    "\u202d", "\u202e", "\u2066", "\u2067", "\u2068", "\u2069",
};

// The text with every control between its characters; an isolate is left open at the end.
std::string interleaved(std::string_view text) {
    std::string out;
    std::size_t next = 0;
    for (const char c : text) {
        out += kBidiControls[next++ % kBidiControls.size()];
        out += c;
    }
    return out + "\u2066";
}

void expectNoBidiControl(std::string_view output) {
    for (const std::string& control : kBidiControls)
        EXPECT_EQ(output.find(control), std::string_view::npos)
            << ::testing::PrintToString(control) << " reached the terminal";
}

TEST(BidiControlsEndToEnd, ABracketedPasteLosesThemAndKeepsItsCharactersInOrder) {
    VtermScreen screen(kColumns, kRows);
    auto session = test::startShown(test::quietOptions(), screen);
    ASSERT_TRUE(session);

    session->write("\x1b[200~" + interleaved("abcdefghijklmn") + "\x1b[201~");
    ASSERT_TRUE(waitForField(*session, screen, "┃ > abcdefghijklmn ")) << screen.rowText(kFieldRow);
    expectNoBidiControl(session->output());

    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

TEST(BidiControlsEndToEnd, AClipboardPasteLosesThemToo) {
    TempDir bin;
    bin.addScript("xclip", "printf '" + interleaved("xyz") + "'");
    VtermScreen screen(kColumns, kRows);
    auto session =
        test::startShown(test::isolatedOptions("screen-256color",
                                               {"PATH=" + bin.path().string() + ":/usr/bin:/bin"}),
                         screen);
    ASSERT_TRUE(session);

    session->write("\x16");  // ctrl+v
    ASSERT_TRUE(waitForField(*session, screen, "┃ > xyz ")) << screen.rowText(kFieldRow);
    expectNoBidiControl(session->output());

    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

}  // namespace
}  // namespace searchbox

// The start of an inline run under a pseudo-terminal that answers the cursor question as the
// test says: keys typed before the answer reach the model first, the first row is the cursor's
// (the next one after text), a silent terminal has the frames start below everything, and
// neither the alternate screen nor a row above the first is ever written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

using test::PtyOptions;
using test::PtySession;
using test::VtermScreen;

constexpr std::string_view kQuestion = "\x1b[6n";

std::unique_ptr<PtySession> startInline(const std::string& rows, const std::string& frame) {
    PtyOptions options;
    options.answerQueries = false;
    return PtySession::spawn({SEARCHBOX_INLINE_PROGRAM, rows, frame}, options);
}

struct AnswerCase {
    const char* name;
    std::string answer;  // written once the question is seen
    std::string place;   // where the first row is noted
    std::string typed;   // what the model saw typed
};

class InlineStart : public testing::TestWithParam<AnswerCase> {};

TEST_P(InlineStart, PaintsFromTheRowLearntAndEndsThere) {
    const AnswerCase& c = GetParam();
    const auto session = startInline("4", "1");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor(kQuestion)) << session->output();
    session->write(c.answer);
    ASSERT_TRUE(session->waitFor("typed: " + c.typed)) << session->output();
    const std::string& out = session->output();
    EXPECT_NE(out.find(c.place + "\0337"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[H"), std::string::npos) << "painted from the top row";
    const std::size_t before = out.size();
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    // The rows cleared from the first one, the cursor left there, then the modes given back.
    const std::string end = session->output().substr(before);
    EXPECT_NE(end.find("\0338\r\x1b[J\x1b[?2004l\x1b[?25h"), std::string::npos) << end;
    EXPECT_EQ(end.find("\x1b[2K"), std::string::npos) << end;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InlineStart,
    testing::Values(
        AnswerCase{"CursorAtTheStartOfARow", "\x1b[10;1R", "\x1b[10;1H", ""},
        AnswerCase{"CursorAfterTextGoesBelowIt", "\x1b[10;5R", "\x1b[11;1H", ""},
        AnswerCase{"KeysTypedBeforeTheAnswerComeFirst", "xy\x1b[3;1Rz", "\x1b[3;1H", "xyz"},
        // Two rows short of the bottom of 24 for a frame of two rows and one more.
        AnswerCase{"AtTheBottomScrollsTheRowsMissing", "\x1b[24;1R", "\x1b[24;1H\n\x1b[23;1H", ""}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(InlineStartSilent, ATerminalThatDoesNotAnswerHasTheFramesBelowEverything) {
    const auto session = startInline("4", "1");
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor(kQuestion)) << session->output();
    // After the start's patience: the cursor's row may hold text, so a row is scrolled for it
    // at once, and one more for the frame's second row.
    ASSERT_TRUE(session->waitFor("typed: ", std::chrono::seconds(20))) << session->output();
    const std::string& out = session->output();
    const std::size_t start = out.find("\x1b[24;1H\n\x1b[24;1H\0337");
    ASSERT_NE(start, std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[24;1H\n\x1b[23;1H\0337", start), std::string::npos) << out;
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
}

std::string trimmedRow(const VtermScreen& screen, int row) {
    std::string text = screen.rowText(row);
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The output of an inline run on the fourth row that a command's fault ends.
std::string outputOfAFault() {
    const auto session = startInline("4", "1");
    if (!session || !session->waitFor(kQuestion)) return {};
    session->write("\x1b[4;1R");
    if (!session->waitFor("typed: ")) return {};
    session->write("!");
    const auto status = session->waitExit();
    EXPECT_TRUE(status && status->exited && status->code == 1);
    return session->output();
}

// What a user sees: the shell's lines above the first row stay through the run and its end. A
// fault in a command leaves its report standing, the rows above it as the run left them.
TEST(InlineStartScreen, TheShellsLinesStayAndAFaultReportIsNotCleared) {
    const std::string output = outputOfAFault();
    ASSERT_NE(output, "");
    // The screen as a shell left it: three lines and the cursor on the fourth row. Tall enough
    // that the call trace, on standard error there too, scrolls nothing away.
    VtermScreen screen(80, 400);
    screen.write("shell 1\r\nshell 2\r\nshell 3\r\n");
    screen.write(output);
    std::vector<std::string> top(4);
    for (int row = 0; row < 4; ++row) top[static_cast<std::size_t>(row)] = trimmedRow(screen, row);
    EXPECT_EQ(top, (std::vector<std::string>{"shell 1", "shell 2", "shell 3", "line 1"}));
    std::string below;
    for (int row = 4; row < 40; ++row) below += trimmedRow(screen, row) + "\n";
    EXPECT_NE(below.find("Caught panic"), std::string::npos) << below;
    EXPECT_NE(below.find("boom in a command"), std::string::npos) << below;
}

}  // namespace
}  // namespace searchbox

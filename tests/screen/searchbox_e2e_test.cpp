// The built program under a pseudo-terminal: the bytes it writes at the start and the end, how
// it ends on keys and signals, the terminal given back as it was, redirected output, no
// controlling terminal, and the box re-centred when the window changes size.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/forked_run.h"
#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

using test::endedAndGaveBack;
using test::kBoxCorner;
using test::kColumns;
using test::kRows;
using test::PtyOptions;
using test::PtySession;
using test::quietOptions;
using test::VtermScreen;
using test::waitForBoxAt;

constexpr std::string_view kStart = test::kStartSequences;
// TERM's test cuts this many bytes off the end of the output before replaying it, and the
// redirected run must finish with exactly these bytes.
constexpr std::string_view kEnd = test::kEndSequences;

std::unique_ptr<PtySession> startProgram(const PtyOptions& options) {
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    EXPECT_NE(session, nullptr);
    return session;
}

TEST(SearchboxProgram, WritesTheStartBytesThenTheBoxAndEndsOnQ) {
    auto session = startProgram(quietOptions());
    ASSERT_TRUE(session->waitFor(kBoxCorner));
    // Compared at offset 0, so under quietOptions nothing, not even the background probe, may be
    // written ahead of the start sequences.
    EXPECT_EQ(session->output().substr(0, kStart.size()), kStart);
    // The first paint starts at the top-left corner, with a carriage return before the row.
    EXPECT_EQ(session->output().substr(kStart.size(), 4), "\x1b[H\r");
    VtermScreen screen(kColumns, kRows);
    screen.play(session->output());
    // The box is 37 cells wide, two corners and 35 bars. Of the 43 spare columns at width 80, 21
    // go to the left, so the top left corner is in column 21, counted from 0, and the bottom right
    // one in 21 + 36 = 57.
    EXPECT_EQ(screen.columnOf(0, U'\u250F'), 21);
    EXPECT_EQ(screen.columnOf(2, U'\u251B'), 57);

    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
}

TEST(SearchboxProgram, CtrlCIsAKeyAndEndsNormally) {
    auto session = startProgram(quietOptions());
    ASSERT_TRUE(session->waitFor(kBoxCorner));
    // With ISIG off the terminal passes 0x03 on as a plain byte and raises no SIGINT, so this run
    // ends as it does on "q", without the error line that a real SIGINT brings.
    session->write("\x03");
    EXPECT_TRUE(endedAndGaveBack(*session));
    EXPECT_EQ(session->output().find("Error:"), std::string::npos);
}

TEST(SearchboxProgram, GivesTheTerminalAttributesBack) {
    // A fresh pseudo-terminal has the attributes the program's terminal started with.
    const std::optional<termios> fresh = test::freshTerminalAttributes();
    ASSERT_TRUE(fresh);
    const termios before = *fresh;

    auto session = startProgram(quietOptions());
    ASSERT_TRUE(session->waitFor(kBoxCorner));
    const auto during = session->attributes();
    ASSERT_TRUE(during);
    // Without this check the test would prove nothing: attributes that never changed would also
    // match at the end.
    EXPECT_FALSE(test::sameAttributes(*during, before)) << "raw mode was never set";
    EXPECT_EQ(during->c_lflag & (ICANON | ECHO | ISIG), 0u);
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
}

TEST(SearchboxProgram, TermPaintsTheFinalFrameAndEndsNormally) {
    auto session = startProgram(quietOptions());
    ASSERT_TRUE(session->waitFor(kBoxCorner));
    session->write("abc");
    // Waits until the typed text is painted, or the signal could overtake the keys and the last
    // frame would lack them.
    ASSERT_TRUE(session->waitFor("abc"));
    session->signal(SIGTERM);
    ASSERT_TRUE(endedAndGaveBack(*session));
    const std::string& out = session->output();
    EXPECT_EQ(out.find("Error:"), std::string::npos);
    VtermScreen screen(kColumns, kRows);
    // The end sequences are left out of the replay, so that the emulator stops at the last painted
    // frame.
    screen.play(out.substr(0, out.size() - kEnd.size()));
    // Corner column 21 holds the left edge, then come a space, ">" and a space, which puts "a" in
    // column 25.
    EXPECT_EQ(screen.columnOf(1, U'a'), 25);  // "┃ > abc": the typed text stayed on the screen
}

TEST(SearchboxProgram, InterruptEndsWithTheErrorAfterTheTerminalIsRestored) {
    auto session = startProgram(quietOptions());
    ASSERT_TRUE(session->waitFor(kBoxCorner));
    session->signal(SIGINT);
    // Output translation is back on by then: the line ends CR LF on the terminal.
    EXPECT_TRUE(endedAndGaveBack(
        *session,
        {.code = 1, .afterEnd = "Error: program was killed: program was interrupted\r\n"}));
}

TEST(SearchboxProgram, SameSizeSignalStillRepaintsEveryRow) {
    auto session = startProgram(quietOptions());
    ASSERT_TRUE(session->waitFor(kBoxCorner));
    // Takes in what is left of the first paint, so that the mark lies behind it.
    session->readFor(std::chrono::milliseconds(100));
    const std::size_t mark = session->output().size();
    session->signal(SIGWINCH);
    // The size has not changed and neither has the top row, so a corner found past the mark means
    // the row was written again and not skipped as unchanged.
    EXPECT_TRUE(session->waitFor(kBoxCorner, PtySession::kPatience, mark));
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
}

TEST(SearchboxProgram, ResizeReCentresTheBox) {
    auto session = startProgram(quietOptions());
    VtermScreen screen(kColumns, kRows);
    ASSERT_TRUE(waitForBoxAt(*session, screen, 21));
    session->resize(120, 30);
    // The emulator has to follow the terminal's size, or rows painted for 120 columns would be
    // laid out on an 80-column grid. The spare 120 - 37 = 83 columns put the box at 41; at width
    // 39 the spare 2 put it at 1.
    screen.resize(120, 30);
    EXPECT_TRUE(waitForBoxAt(*session, screen, 41));
    session->resize(39, 10);
    screen.resize(39, 10);
    EXPECT_TRUE(waitForBoxAt(*session, screen, 1));
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
}

TEST(SearchboxProgram, AnswersToTheBackgroundProbeDoNotDisturbTheStart) {
    auto session = startProgram(test::isolatedOptions("xterm-256color"));
    VtermScreen screen(kColumns, kRows);
    ASSERT_TRUE(waitForBoxAt(*session, screen, 21));
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
    // This is the OSC 11 query for the terminal's background colour. It has to go out before the
    // start sequences.
    const std::size_t probe = session->output().find("\x1b]11;?\x1b\\");
    ASSERT_NE(probe, std::string::npos) << "no background probe was made";
    EXPECT_GT(session->output().find(kStart), probe);
}

TEST(SearchboxProgram, RedirectedOutputStaysLoadingAndStillQuits) {
    // A writable array, because mkstemp replaces the X's in place with the name it chose.
    char path[] = "/tmp/searchbox-e2e-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    PtyOptions options = quietOptions();
    options.stdoutFile = path;
    // The frames go to the file, so waiting for the box corner on the terminal, as the other tests
    // do, would never succeed here.
    auto session = startProgram(options);
    // Keys are read once raw mode is on.
    ASSERT_TRUE(test::waitForRawMode(*session)) << "raw mode never came";
    session->write("q");
    // The end's sequences went to the file.
    EXPECT_TRUE(endedAndGaveBack(*session, {.afterEnd = std::nullopt}));
    std::ifstream file(path, std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    ::unlink(path);
    const std::string out = written.str();
    EXPECT_EQ(out.substr(0, kStart.size()), kStart);
    // With no window size known the view remains the loading text, painted from the top-left
    // corner, and the cursor then returns to row 1.
    EXPECT_NE(out.find("\x1b[H\rloading...\x1b[1;H"), std::string::npos);
    EXPECT_EQ(out.find(kBoxCorner), std::string::npos);
    EXPECT_TRUE(out.ends_with(kEnd));
}

TEST(SearchboxProgram, RedirectedInputReadsKeysFromTheTerminal) {
    PtyOptions options = quietOptions();
    options.stdinFile = "/dev/null";  // never read: keys come from /dev/tty
    auto session = startProgram(options);
    ASSERT_TRUE(session->waitFor(kBoxCorner));
    const auto during = session->attributes();
    ASSERT_TRUE(during);
    EXPECT_EQ(during->c_lflag & (ICANON | ECHO | ISIG), 0u) << "/dev/tty is not in raw mode";
    session->write("xy");
    // Echo is off, as checked above, so these letters can only come from the program's own
    // painting and not from the terminal repeating its input.
    EXPECT_TRUE(session->waitFor("xy"));
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
}

TEST(SearchboxProgram, WithoutAControllingTerminalSaysSoAndWritesNothingElse) {
    const test::CapturedRun run = test::runWithoutTerminal({SEARCHBOX_BINARY}, "/dev/null");
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 1);
    // The whole output is compared, so a start sequence written before the terminal is opened
    // would fail here. The line ends in a bare LF because no terminal is there to turn it into CR
    // LF.
    EXPECT_EQ(run.standardOutput,
              "Error: could not open a new TTY: open /dev/tty: no such device or address\n");
}

}  // namespace
}  // namespace searchbox

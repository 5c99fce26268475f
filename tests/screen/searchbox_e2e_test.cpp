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
#include <thread>

#include "support/forked_run.h"
#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/vterm_screen.h"

namespace sb {
namespace {

using test::PtyOptions;
using test::PtySession;
using test::VtermScreen;

constexpr std::string_view kStart =
    "\x1b[?25l"                          // hide the cursor
    "\x1b[?1049h\x1b[2J\x1b[H\x1b[?25l"  // alternate screen
    "\x1b[?2004h"                        // bracketed paste
    "\x1b[?7l";                          // autowrap off
constexpr std::string_view kEnd = test::kEndSequences;
constexpr std::string_view kTopLeft = "\xe2\x94\x8f";  // ┏

// tmux's TERM: no background probe before main, so the program's first bytes are its own.
PtyOptions quietTerminal() {
    return test::isolatedOptions("tmux-256color");
}

std::unique_ptr<PtySession> startProgram(const PtyOptions& options) {
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    EXPECT_NE(session, nullptr);
    return session;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Reads until the box's top-left corner stands in the given column of the first row.
bool waitForBoxAt(PtySession& session, VtermScreen& screen, int column) {
    const auto deadline = std::chrono::steady_clock::now() + PtySession::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        session.readFor(std::chrono::milliseconds(50));
        screen.play(session.output());
        if (screen.columnOf(0, U'\u250F') == column) return true;
    }
    return false;
}

TEST(SearchboxProgram, WritesTheStartBytesThenTheBoxAndEndsOnQ) {
    auto session = startProgram(quietTerminal());
    ASSERT_TRUE(session->waitFor(kTopLeft));
    EXPECT_EQ(session->output().substr(0, kStart.size()), kStart);
    // The first paint starts at the top-left corner, with a carriage return before the row.
    EXPECT_EQ(session->output().substr(kStart.size(), 4), "\x1b[H\r");
    VtermScreen screen(80, 24);
    screen.play(session->output());
    EXPECT_EQ(screen.columnOf(0, U'\u250F'), 21);
    EXPECT_EQ(screen.columnOf(2, U'\u251B'), 57);

    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(endsWith(session->output(), kEnd));
}

TEST(SearchboxProgram, CtrlCIsAKeyAndEndsNormally) {
    auto session = startProgram(quietTerminal());
    ASSERT_TRUE(session->waitFor(kTopLeft));
    session->write("\x03");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(endsWith(session->output(), kEnd));
    EXPECT_EQ(session->output().find("Error:"), std::string::npos);
}

TEST(SearchboxProgram, GivesTheTerminalAttributesBack) {
    // A fresh pseudo-terminal has the attributes the program's terminal started with.
    const std::optional<termios> fresh = test::freshTerminalAttributes();
    ASSERT_TRUE(fresh);
    const termios before = *fresh;

    auto session = startProgram(quietTerminal());
    ASSERT_TRUE(session->waitFor(kTopLeft));
    const auto during = session->attributes();
    ASSERT_TRUE(during);
    EXPECT_FALSE(test::sameAttributes(*during, before)) << "raw mode was never set";
    EXPECT_EQ(during->c_lflag & (ICANON | ECHO | ISIG), 0u);
    session->write("q");
    ASSERT_TRUE(session->waitExit());
    const auto after = session->attributes();
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::sameAttributes(*after, before));
}

TEST(SearchboxProgram, TermPaintsTheFinalFrameAndEndsNormally) {
    auto session = startProgram(quietTerminal());
    ASSERT_TRUE(session->waitFor(kTopLeft));
    session->write("abc");
    ASSERT_TRUE(session->waitFor("abc"));
    session->signal(SIGTERM);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    const std::string& out = session->output();
    EXPECT_TRUE(endsWith(out, kEnd));
    EXPECT_EQ(out.find("Error:"), std::string::npos);
    VtermScreen screen(80, 24);
    screen.play(out.substr(0, out.size() - kEnd.size()));
    EXPECT_EQ(screen.columnOf(1, U'a'), 25);  // "┃ > abc": the typed text stayed on the screen
}

TEST(SearchboxProgram, InterruptEndsWithTheErrorAfterTheTerminalIsRestored) {
    auto session = startProgram(quietTerminal());
    ASSERT_TRUE(session->waitFor(kTopLeft));
    session->signal(SIGINT);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    const std::string& out = session->output();
    const std::size_t end = out.rfind(kEnd);
    ASSERT_NE(end, std::string::npos);
    // Output translation is back on by then: the line ends CR LF on the terminal.
    EXPECT_EQ(out.substr(end + kEnd.size()),
              "Error: program was killed: program was interrupted\r\n");
}

TEST(SearchboxProgram, SameSizeSignalStillRepaintsEveryRow) {
    auto session = startProgram(quietTerminal());
    ASSERT_TRUE(session->waitFor(kTopLeft));
    session->readFor(std::chrono::milliseconds(100));
    const std::size_t mark = session->output().size();
    session->signal(SIGWINCH);
    EXPECT_TRUE(session->waitFor(kTopLeft, PtySession::kPatience, mark));
    session->write("q");
    EXPECT_EQ(session->waitExit()->code, 0);
}

TEST(SearchboxProgram, ResizeReCentresTheBox) {
    auto session = startProgram(quietTerminal());
    VtermScreen screen(80, 24);
    ASSERT_TRUE(waitForBoxAt(*session, screen, 21));
    session->resize(120, 30);
    screen.resize(120, 30);
    EXPECT_TRUE(waitForBoxAt(*session, screen, 41));
    session->resize(39, 10);
    screen.resize(39, 10);
    EXPECT_TRUE(waitForBoxAt(*session, screen, 1));
    session->write("q");
    EXPECT_EQ(session->waitExit()->code, 0);
}

TEST(SearchboxProgram, AnswersToTheBackgroundProbeDoNotDisturbTheStart) {
    auto session = startProgram(test::isolatedOptions("xterm-256color"));
    VtermScreen screen(80, 24);
    ASSERT_TRUE(waitForBoxAt(*session, screen, 21));
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const std::size_t probe = session->output().find("\x1b]11;?\x1b\\");
    ASSERT_NE(probe, std::string::npos) << "no background probe was made";
    EXPECT_GT(session->output().find(kStart), probe);
    EXPECT_TRUE(endsWith(session->output(), kEnd));
}

TEST(SearchboxProgram, RedirectedOutputStaysLoadingAndStillQuits) {
    char path[] = "/tmp/searchbox-e2e-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    PtyOptions options = quietTerminal();
    options.stdoutFile = path;
    auto session = startProgram(options);
    // Keys are read once raw mode is on.
    const auto deadline = std::chrono::steady_clock::now() + PtySession::kPatience;
    for (;;) {
        const auto attrs = session->attributes();
        if (attrs && (attrs->c_lflag & ICANON) == 0) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "raw mode never came";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    std::ifstream file(path, std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    ::unlink(path);
    const std::string out = written.str();
    EXPECT_EQ(out.substr(0, kStart.size()), kStart);
    EXPECT_NE(out.find("\x1b[H\rloading...\x1b[1;H"), std::string::npos);
    EXPECT_EQ(out.find(kTopLeft), std::string::npos);
    EXPECT_TRUE(endsWith(out, kEnd));
}

TEST(SearchboxProgram, RedirectedInputReadsKeysFromTheTerminal) {
    PtyOptions options = quietTerminal();
    options.stdinFile = "/dev/null";  // never read: keys come from /dev/tty
    auto session = startProgram(options);
    ASSERT_TRUE(session->waitFor(kTopLeft));
    const auto during = session->attributes();
    ASSERT_TRUE(during);
    EXPECT_EQ(during->c_lflag & (ICANON | ECHO | ISIG), 0u) << "/dev/tty is not in raw mode";
    session->write("xy");
    EXPECT_TRUE(session->waitFor("xy"));
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const auto after = session->attributes();
    ASSERT_TRUE(after);
    EXPECT_NE(after->c_lflag & ICANON, 0u);
}

TEST(SearchboxProgram, WithoutAControllingTerminalSaysSoAndWritesNothingElse) {
    const test::CapturedRun run = test::runWithoutTerminal({SEARCHBOX_BINARY}, "/dev/null");
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.standardOutput,
              "Error: could not open a new TTY: open /dev/tty: no such device or address\n");
}

}  // namespace
}  // namespace sb

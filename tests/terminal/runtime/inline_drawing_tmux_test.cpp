// An inline model in tmux as a user sees it: the frames below the shell's lines, which stay as
// they were while it runs and after; only as many rows scrolled as the frame needs at the
// bottom, none at the top; the rows cleared (or the last frame left) at the end with the
// prompt following; the same stty afterwards; a stop and fg, SIGTERM and a hang-up giving the
// terminal back. Skipped when tmux is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/command_output.h"

namespace searchbox {
namespace {

using test::commandOutput;
using test::textRows;

const std::string kProgram = SEARCHBOX_INLINE_PROGRAM;

struct EndingSignal {
    int signo;
    const char* shellSays;  // the shell's word for the signal that killed its job
    const char* status;
};

class InlineTmux : public testing::Test {
  protected:
    void SetUp() override {
        if (commandOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        socket_ = "/tmp/searchbox-inline-" + std::to_string(::getpid()) + ".sock";
        tmux("-f /dev/null new-session -d -s t -x 80 -y 24 'env PS1=\"$ \" bash --norc -i'");
        ASSERT_TRUE(waitForPane([](const std::string& text) { return text.rfind('$', 0) == 0; }))
            << pane();
    }
    void TearDown() override {
        if (!socket_.empty()) {
            tmux("kill-server");
            ::unlink(socket_.c_str());
        }
    }
    std::string tmux(const std::string& arguments) {
        return commandOutput("tmux -S " + socket_ + " " + arguments + " 2>/dev/null");
    }
    std::string pane() { return tmux("capture-pane -p -t t"); }
    std::vector<std::string> rows() {
        std::vector<std::string> all = textRows(pane());
        all.resize(24);
        return all;
    }
    // Lines scrolled off the top of the pane so far.
    int scrolled() { return std::stoi("0" + tmux("display -p -t t '#{history_size}'")); }
    void type(const std::string& text) { tmux("send-keys -t t -l '" + text + "'"); }
    void enter(const std::string& command) {
        type(command);
        tmux("send-keys -t t Enter");
    }
    template <class Ready>
    bool waitForPane(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ready(pane())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool waitFor(const std::string& text) {
        return waitForPane([&](const std::string& p) { return p.find(text) != std::string::npos; });
    }
    // The shell's lines: `count` numbered lines echoed, with the stty settings saved.
    void fillLines(int count) {
        enter("p=" + kProgram + "; stty -a > /tmp/searchbox-inline-" + std::to_string(::getpid()) +
              ".before; clear");
        // Wait for the clear itself: the command's own line starts with "$" too, and keys
        // typed before the clear ran would be echoed above the prompt.
        ASSERT_TRUE(waitForPane([](const std::string& p) {
            return p.rfind('$', 0) == 0 && p.find("stty") == std::string::npos;
        })) << pane();
        enter("for i in $(seq " + std::to_string(count) + "); do echo shell-$i; done");
        ASSERT_TRUE(waitFor("shell-" + std::to_string(count) + "\n$")) << pane();
    }
    bool sttyUnchanged() {
        const std::string base = "/tmp/searchbox-inline-" + std::to_string(::getpid());
        enter("stty -a > " + base + ".after; cmp -s " + base + ".before " + base +
              ".after && echo stty-same || echo stty-differs");
        waitForPane([](const std::string& p) {
            return p.find("\nstty-same") != std::string::npos ||
                   p.find("\nstty-differs") != std::string::npos;
        });
        const bool same = pane().find("\nstty-same") != std::string::npos;
        ::unlink((base + ".before").c_str());
        ::unlink((base + ".after").c_str());
        return same;
    }

    // The program the shell runs in the foreground: the shell's one child.
    void signalProgram(int signo) {
        const std::string shell = tmux("display -p -t t '#{pane_pid}'");
        const int shellPid = std::stoi(shell);
        std::ifstream children("/proc/" + std::to_string(shellPid) + "/task/" +
                               std::to_string(shellPid) + "/children");
        pid_t child = 0;
        ASSERT_TRUE(children >> child) << "the shell runs nothing";
        ASSERT_EQ(::kill(child, signo), 0);
    }

    void expectGivenBackAfter(const EndingSignal& c);

    std::string socket_;
};

// The run started on the top row, which a clear had emptied: what the shell says when it has
// ended starts there, with nothing of the frame left.
void InlineTmux::expectGivenBackAfter(const EndingSignal& c) {
    SCOPED_TRACE(c.status);
    enter("clear; $p 5 1 >/dev/null; echo status=$?");
    ASSERT_TRUE(waitFor("typed:")) << pane();
    signalProgram(c.signo);
    ASSERT_TRUE(waitFor(c.status)) << pane();
    std::vector<std::string> expected = {c.status, "$"};
    if (c.shellSays) expected.insert(expected.begin(), c.shellSays);
    expected.resize(24);
    EXPECT_EQ(rows(), expected);
}

// The shell's lines above the run, each where it was: `count` of them from "shell-<first>" on
// `firstRow`.
void expectShellLines(const std::vector<std::string>& screen, int firstRow, int count,
                      int first = 1) {
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(screen[static_cast<std::size_t>(firstRow + i)],
                  "shell-" + std::to_string(first + i))
            << "row " << firstRow + i;
}

TEST_F(InlineTmux, NearTheTopNothingScrollsAndTheRowsAreClearedAtTheEnd) {
    fillLines(3);
    const int before = scrolled();
    // Rows 0..3: the command and its lines, the prompt with the run on row 4.
    enter("answer=$($p 5 2); echo \"got $answer\"");
    ASSERT_TRUE(waitFor("typed:")) << pane();
    type("ab");
    ASSERT_TRUE(waitFor("typed: ab")) << pane();
    std::vector<std::string> screen = rows();
    expectShellLines(screen, 1, 3);
    EXPECT_EQ(screen[5], "line 1");
    EXPECT_EQ(screen[6], "line 2");
    EXPECT_EQ(screen[7], "typed: ab");
    EXPECT_EQ(screen[8], "");
    EXPECT_EQ(scrolled(), before);
    type("q");
    ASSERT_TRUE(waitFor("got ab")) << pane();
    screen = rows();
    expectShellLines(screen, 1, 3);
    // What the shell prints next takes the first row of the run.
    EXPECT_EQ(screen[5], "got ab");
    EXPECT_EQ(screen[6], "$");
    EXPECT_EQ(screen[7], "");
    EXPECT_EQ(scrolled(), before);
    EXPECT_TRUE(sttyUnchanged());
}

TEST_F(InlineTmux, AtTheBottomScrollsExactlyTheFrameRowsAndKeepsTheLastFrame) {
    fillLines(22);  // the prompt stands on the last row
    const int before = scrolled();
    enter("$p 10 2 keep >/dev/null");
    ASSERT_TRUE(waitFor("typed:")) << pane();
    // The command's line feed scrolls one row, the frame's three rows two more.
    EXPECT_EQ(scrolled(), before + 3) << pane();
    std::vector<std::string> screen = rows();
    expectShellLines(screen, 0, 20, 3);
    EXPECT_EQ(screen[20], "$ $p 10 2 keep >/dev/null");
    EXPECT_EQ(screen[21], "line 1");
    EXPECT_EQ(screen[23], "typed:");
    // A taller frame takes one more row, scrolling one more.
    type("+");
    ASSERT_TRUE(waitFor("line 3")) << pane();
    EXPECT_EQ(scrolled(), before + 4) << pane();
    screen = rows();
    expectShellLines(screen, 0, 19, 4);
    EXPECT_EQ(screen[19], "$ $p 10 2 keep >/dev/null");
    type("q");
    ASSERT_TRUE(waitFor("typed:\n$")) << pane();
    // The frame stays; the prompt follows it, one more row scrolled for it.
    screen = rows();
    EXPECT_EQ(scrolled(), before + 5) << pane();
    expectShellLines(screen, 0, 18, 5);
    EXPECT_EQ(screen[19], "line 1");
    EXPECT_EQ(screen[21], "line 3");
    EXPECT_EQ(screen[22], "typed:");
    EXPECT_EQ(screen[23], "$");
    EXPECT_TRUE(sttyUnchanged());
}

TEST_F(InlineTmux, FramesTallerThanTheRowsHeldLoseTheirTopRows) {
    fillLines(2);
    enter("$p 3 6 >/dev/null");
    ASSERT_TRUE(waitFor("typed:")) << pane();
    std::vector<std::string> screen = rows();
    expectShellLines(screen, 1, 2);
    EXPECT_EQ(screen[4], "line 5");
    EXPECT_EQ(screen[5], "line 6");
    EXPECT_EQ(screen[6], "typed:");
    EXPECT_EQ(screen[7], "");
    type("q");
    ASSERT_TRUE(waitForPane([](const std::string& p) {
        return p.find("shell-2\n$ ") != std::string::npos && p.find("typed") == std::string::npos;
    })) << pane();
}

TEST_F(InlineTmux, StopAndFgGiveTheRowsBackAndTakeThemBelowTheShellsLines) {
    fillLines(3);
    enter("$p 5 1 >/dev/null");
    ASSERT_TRUE(waitFor("typed:")) << pane();
    // Ctrl+Z is a key in raw mode: the stop comes as a signal, as from a job's own suspend.
    signalProgram(SIGTSTP);
    ASSERT_TRUE(waitFor("Stopped")) << pane();
    std::vector<std::string> screen = rows();
    expectShellLines(screen, 1, 3);
    EXPECT_EQ(pane().find("line 1"), std::string::npos) << pane();
    enter("fg");
    ASSERT_TRUE(waitFor("line 1")) << pane();
    screen = rows();
    expectShellLines(screen, 1, 3);
    // Nothing the shell wrote meanwhile is painted over: the frame comes below the job's line
    // that fg printed.
    EXPECT_EQ(screen[4], "$ $p 5 1 >/dev/null");
    EXPECT_EQ(screen[6].rfind("[1]+  Stopped", 0), 0u) << pane();
    EXPECT_EQ(screen[7], "$ fg");
    EXPECT_EQ(screen[8], "$p 5 1 > /dev/null");
    EXPECT_EQ(screen[9], "line 1");
    EXPECT_EQ(screen[10], "typed:");
    type("q");
    ASSERT_TRUE(waitForPane([](const std::string& p) {
        return p.find("line 1") == std::string::npos;
    })) << pane();
    EXPECT_TRUE(sttyUnchanged());
}

TEST_F(InlineTmux, AfterAResizeTheFrameStaysBelowTheShellsLines) {
    fillLines(22);
    enter("$p 5 2 >/dev/null");
    ASSERT_TRUE(waitFor("typed:")) << pane();
    // The window loses eight rows: the pane keeps the bottom rows, and so does the frame.
    tmux("resize-window -t t -x 80 -y 16");
    type("x");
    ASSERT_TRUE(waitFor("typed: x")) << pane();
    std::vector<std::string> screen = textRows(pane());
    ASSERT_EQ(screen.size(), 16u) << pane();
    EXPECT_EQ(screen[12], "$ $p 5 2 >/dev/null");
    EXPECT_EQ(screen[13], "line 1");
    EXPECT_EQ(screen[14], "line 2");
    EXPECT_EQ(screen[15], "typed: x");
    expectShellLines(screen, 0, 12, 11);
    type("q");
    ASSERT_TRUE(waitForPane([](const std::string& p) {
        return p.find("$ $p 5 2 >/dev/null\n$") != std::string::npos;
    })) << pane();
    EXPECT_EQ(pane().find("line 1"), std::string::npos) << pane();
}

// Every way a signal ends the run: the runner's own (TERM, INT), the hang-up, and one whose
// default ends the process, given back from its handler.
TEST_F(InlineTmux, EndingSignalsGiveTheTerminalBack) {
    fillLines(2);
    const EndingSignal cases[] = {{SIGTERM, nullptr, "status=0"},
                                  {SIGINT, nullptr, "status=1"},
                                  {SIGHUP, "Hangup", "status=129"},
                                  {SIGQUIT, "Quit", "status=131"}};
    for (const EndingSignal& c : cases) expectGivenBackAfter(c);
    EXPECT_TRUE(sttyUnchanged());
}

}  // namespace
}  // namespace searchbox

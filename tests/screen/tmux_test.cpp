// The program in tmux as a user sees it: at 80x24 the box stands centred on the top rows, and
// "q" gives the shell's screen back. Skipped when tmux is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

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

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class Tmux : public testing::Test {
  protected:
    void SetUp() override {
        if (commandOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        socket_ = "/tmp/searchbox-tmux-" + std::to_string(::getpid()) + ".sock";
        tmux("-f /dev/null new-session -d -s t -x 80 -y 24 'env PS1=\"$ \" sh'");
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
    // Polls the pane until `ready` holds for its text.
    template <class Ready>
    bool waitForPane(Ready ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ready(pane())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string socket_;
};

TEST_F(Tmux, ShowsTheCentredBoxAndGivesTheShellScreenBackOnQ) {
    // Keys sent before the shell has printed its prompt are echoed by the terminal ahead of it,
    // which changes the screen this test expects; so wait for the prompt first (the pane shows
    // it without its trailing space).
    ASSERT_TRUE(waitForPane([](const std::string& text) { return text.rfind("$", 0) == 0; }))
        << pane();
    tmux("send-keys -t t 'echo before-the-run' Enter");
    ASSERT_TRUE(waitForPane([](const std::string& text) {
        return text.find("\nbefore-the-run\n$") != std::string::npos;
    })) << pane();
    tmux(std::string("send-keys -t t '") + SEARCHBOX_BINARY + "' Enter");
    const std::string top =
        std::string(21, ' ') + "\xe2\x94\x8f" + repeat("\xe2\x94\x81", 35) + "\xe2\x94\x93";
    ASSERT_TRUE(waitForPane([&](const std::string& text) { return text.rfind(top, 0) == 0; }))
        << pane();
    const std::vector<std::string> rows = textRows(pane());
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[1], std::string(21, ' ') + "\xe2\x94\x83 > Search" + std::string(25, ' ') +
                           " \xe2\x94\x83");
    EXPECT_EQ(rows[2],
              std::string(21, ' ') + "\xe2\x94\x97" + repeat("\xe2\x94\x81", 35) + "\xe2\x94\x9b");
    for (std::size_t r = 3; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r;

    tmux("send-keys -t t q");
    // The shell's own screen comes back, with a new prompt under the command that ran.
    const std::string ran = std::string("$ ") + SEARCHBOX_BINARY + "\n$";
    ASSERT_TRUE(waitForPane([&](const std::string& text) {
        return text.find("\xe2\x94\x8f") == std::string::npos &&
               text.find(ran) != std::string::npos;
    })) << pane();
    const std::vector<std::string> after = textRows(pane());
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(after[0], "$ echo before-the-run");
    EXPECT_EQ(after[1], "before-the-run");
    EXPECT_EQ(after[2], std::string("$ ") + SEARCHBOX_BINARY);
    EXPECT_EQ(after[3], "$");
}

}  // namespace
}  // namespace searchbox

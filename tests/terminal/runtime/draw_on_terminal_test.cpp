// The run option that draws on the terminal itself: with standard output a pipe, the mode
// sequences, frames and size queries go to the controlling terminal, and the pipe gets only what
// the program writes there after the run (a prompt's answer); without it, everything goes to
// standard output as always; and without a controlling terminal the run fails before anything
// is written.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "searchbox/core/command.h"
#include "searchbox/core/window_size.h"
#include "searchbox/input/key_event.h"
#include "searchbox/runtime/runner.h"
#include "support/forked_run.h"
#include "support/pty_session.h"

namespace searchbox::runtime {

using namespace searchbox::core;
using namespace searchbox::input;
namespace {

using test::PtyOptions;
using test::PtySession;

// Shows the window size it was told, and ends on q.
struct SizeModel {
    std::string size = "no size";

    Cmd Init() const { return {}; }
    std::pair<SizeModel, Cmd> Update(const Msg& msg) const {
        SizeModel next = *this;
        if (const auto* window = msgAs<WindowSizeMsg>(msg))
            next.size =
                "size " + std::to_string(window->width) + "x" + std::to_string(window->height);
        if (const auto* key = msgAs<KeyEvent>(msg); key != nullptr && keyNameIs(*key, "q"))
            return {next, quit()};
        return {next, {}};
    }
    std::string View() const { return size; }
};

// Runs the model with the option as given, then writes the answer to standard output as a
// prompt would; the exit status says whether the run failed.
int runThenAnswer(bool drawOnTerminal) {
    const RunResult<SizeModel> result =
        run(SizeModel{}, RunOptions{.altScreen = true, .drawOnTerminal = drawOnTerminal});
    const std::string answer = result.error ? "Error: " + result.error->text + "\n" : "answer\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, answer.data(), answer.size());
    return result.error ? 1 : 0;
}

// What the descriptor gives until `needle` has come, or the time runs out.
std::string readUntil(int fd, std::string_view needle) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

struct Case {
    const char* name;
    bool drawOnTerminal;
    bool terminalDrawnOn;  // the frames reach the terminal rather than the pipe
};

class DrawOnTerminal : public testing::TestWithParam<Case> {};

TEST_P(DrawOnTerminal, FramesGoWhereTheOptionSaysAndTheAnswerToStandardOutput) {
    const Case& c = GetParam();
    PtyOptions options = test::quietTerminal();
    options.stdoutToPipe = true;
    auto session =
        PtySession::forkFunction([&c] { return runThenAnswer(c.drawOnTerminal); }, options);
    ASSERT_NE(session, nullptr);
    std::string piped;
    if (c.terminalDrawnOn) {
        // The size is the terminal's own, asked on the terminal: standard output has none.
        ASSERT_TRUE(session->waitFor("size 80x24")) << session->output();
    } else {
        piped = readUntil(session->stdoutPipe(), "no size");
        ASSERT_NE(piped.find("no size"), std::string::npos) << piped;
    }
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    piped += test::readToEnd(session->stdoutPipe());
    const std::string& terminal = session->output();
    if (c.terminalDrawnOn) {
        EXPECT_EQ(piped, "answer\n");
        EXPECT_NE(terminal.find(test::kStartSequences), std::string::npos);
        EXPECT_TRUE(terminal.ends_with(test::kEndSequences)) << terminal;
    } else {
        // Standard output is not a terminal: no size is ever asked, the frame stays.
        EXPECT_TRUE(piped.starts_with(test::kStartSequences)) << piped;
        EXPECT_NE(piped.find("no size"), std::string::npos);
        EXPECT_TRUE(piped.ends_with(std::string(test::kEndSequences) + "answer\n")) << piped;
        EXPECT_EQ(terminal.find("\x1b[?1049h"), std::string::npos);
    }
    const auto attributes = session->attributes();
    ASSERT_TRUE(attributes);
    EXPECT_FALSE(test::isRaw(*attributes));
}

INSTANTIATE_TEST_SUITE_P(Runner, DrawOnTerminal,
                         testing::Values(Case{"OnTheTerminal", true, true},
                                         Case{"OnStandardOutput", false, false}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A process in a session of its own has no controlling terminal, though its standard input is
// still a terminal: the run fails at once, as it does when it has no terminal to read.
TEST(RunnerDrawOnTerminal, WithoutAControllingTerminalTheRunFailsBeforeWritingAnything) {
    PtyOptions options = test::quietTerminal();
    options.stdoutToPipe = true;
    auto session = PtySession::forkFunction(
        [] {
            const pid_t child = ::fork();
            if (child == 0) {
                if (::setsid() < 0) ::_exit(3);
                ::_exit(runThenAnswer(true));
            }
            int status = 0;
            if (child < 0 || ::waitpid(child, &status, 0) != child) return 4;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 5;
        },
        options);
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    EXPECT_EQ(test::readToEnd(session->stdoutPipe()),
              "Error: could not open a new TTY: open /dev/tty: no such device or address\n");
    EXPECT_EQ(session->output(), "");
    const auto attributes = session->attributes();
    ASSERT_TRUE(attributes);
    EXPECT_FALSE(test::isRaw(*attributes));
}

}  // namespace
}  // namespace searchbox::runtime

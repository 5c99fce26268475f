// The runner with small test models, each run in a forked child under a pseudo-terminal: how
// batches, quit and commands flow, which frames reach the screen, and faults in Init, Update,
// View and a command.
#include "terminal/runner.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "terminal/command.h"

namespace sb::terminal {
namespace {

using test::PtyOptions;
using test::PtySession;

constexpr std::string_view kEnd =
    "\x1b[2K\r\x1b[?2004l\x1b[?25h\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1049l\x1b[?25h";

PtyOptions quietTerminal() {
    PtyOptions options;
    options.environment = {"TERM=tmux-256color"};
    return options;
}

// Runs the model in the child as main does, printing the "Error:" line of a failed run.
template <class Model>
int runAsMain(Model start) {
    RunResult<Model> result = run(std::move(start), RunOptions{.altScreen = true});
    if (!result.error) return 0;
    const std::string line = "Error: " + result.error->text + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    return 1;
}

void writeLine(const std::string& line) {
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

Cmd yield(Msg msg) {
    return [msg] { return msg; };
}

Cmd after(std::chrono::milliseconds delay, Msg msg) {
    return [delay, msg] {
        std::this_thread::sleep_for(delay);
        return msg;
    };
}

struct Tag {
    std::string name;
};

// Counts what reaches the model; the child checks the counts itself after the run.
int gUpdates = 0;
int gViews = 0;
bool gBatchSeen = false;

struct BatchModel {
    std::vector<std::string> seen;

    Cmd Init() const {
        // The last command yields a batch of its own: it runs the same way.
        return batch({yield(Tag{"a"}), {}, yield(Tag{"b"}), [] {
                          return Msg(BatchMsg{{yield(Tag{"c"})}});
                      }});
    }
    std::pair<BatchModel, Cmd> Update(const Msg& msg) const {
        ++gUpdates;
        if (msgAs<BatchMsg>(msg)) gBatchSeen = true;
        BatchModel next = *this;
        if (const Tag* tag = msgAs<Tag>(msg)) next.seen.push_back(tag->name);
        return {next, next.seen.size() == 3 ? quit() : Cmd{}};
    }
    std::string View() const {
        ++gViews;
        return "seen " + std::to_string(seen.size());
    }
};

TEST(Runner, BatchesRunTheirCommandsAndNeverReachUpdate) {
    auto session = PtySession::forkFunction(
        [] {
            const int status = runAsMain(BatchModel{});
            // Update for the window size (queried before commands start) and each tag; View at
            // the start, after each of those and once after the quit.
            writeLine("RESULT updates=" + std::to_string(gUpdates) + " views=" +
                      std::to_string(gViews) + " batch=" + (gBatchSeen ? "1" : "0") + "\n");
            return status;
        },
        quietTerminal());
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(session->output().find("RESULT updates=4 views=6 batch=0"), std::string::npos)
        << session->output();
}

struct SlowCommandModel {
    Cmd Init() const { return batch({after(std::chrono::seconds(120), Tag{"late"}), quit()}); }
    std::pair<SlowCommandModel, Cmd> Update(const Msg&) const { return {*this, {}}; }
    std::string View() const { return "waiting"; }
};

TEST(Runner, QuitWhileACommandStillRunsEndsWithoutWaitingForIt) {
    auto session =
        PtySession::forkFunction([] { return runAsMain(SlowCommandModel{}); }, quietTerminal());
    ASSERT_NE(session, nullptr);
    // Far below the command's two minutes, far above any start-up.
    const auto status = session->waitExit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the run waited for the command";
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(session->output().find(kEnd), std::string::npos);
}

struct Step {
    int phase;
};

int gGoFd = -1;
int gReadyFd = -1;

// The first frame is too big for the terminal to take while the test reads nothing, so the
// repaint timer is stuck writing it while the frames "one" and then "two" are stored. Once the
// test reads again, only "two" may follow.
struct FramesModel {
    int phase = 0;

    // Waits until the test has seen the big frame begin and stopped reading.
    Cmd Init() const {
        return [] {
            char go = 0;
            [[maybe_unused]] const ssize_t n = ::read(gGoFd, &go, 1);
            return Msg(Step{1});
        };
    }
    std::pair<FramesModel, Cmd> Update(const Msg& msg) const {
        FramesModel next = *this;
        const Step* step = msgAs<Step>(msg);
        if (!step) return {next, {}};
        next.phase = step->phase;
        if (step->phase < 3) return {next, yield(Step{step->phase + 1})};
        // "two" has been stored by now: let the test read.
        const char ready = 'r';
        [[maybe_unused]] const ssize_t n = ::write(gReadyFd, &ready, 1);
        return {next, after(std::chrono::milliseconds(300), QuitMsg{})};
    }
    std::string View() const {
        if (phase == 0) {
            std::string big = "zero";
            // Escape sequences survive the cut at the window width, so all of it is written.
            for (int i = 0; i < 250000; ++i) big += "\x1b[0m";
            return big;
        }
        return phase == 1 ? "one" : "two";
    }
};

TEST(Runner, OfTwoFramesStoredBetweenTicksOnlyTheSecondIsPainted) {
    int go[2];
    int ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    auto session = PtySession::forkFunction(
        [&go, &ready] {
            ::close(go[1]);
            ::close(ready[0]);
            gGoFd = go[0];
            gReadyFd = ready[1];
            return runAsMain(FramesModel{});
        },
        quietTerminal());
    ::close(go[0]);
    ::close(ready[1]);
    ASSERT_NE(session, nullptr);
    // The painter is now inside a write far bigger than the terminal holds.
    ASSERT_TRUE(session->waitFor("zero"));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("zero"), std::string::npos);
    EXPECT_NE(out.find("two"), std::string::npos);
    EXPECT_EQ(out.find("one"), std::string::npos);
}

struct StillModel {
    Cmd Init() const { return {}; }
    std::pair<StillModel, Cmd> Update(const Msg&) const { return {*this, {}}; }
    std::string View() const { return "still"; }
};

// A hung-up terminal reads as the end of input: reading stops quietly and the run goes on.
TEST(Runner, EndOfInputStopsReadingButNotTheRun) {
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    auto session = PtySession::forkFunction(
        [&result] {
            ::close(result[0]);
            ::signal(SIGHUP, SIG_IGN);  // the hang-up itself must not end the child
            RunResult<StillModel> run = sb::terminal::run(StillModel{});
            const std::string text = run.error ? run.error->text : "no error";
            [[maybe_unused]] const ssize_t n = ::write(result[1], text.data(), text.size());
            return run.error ? 1 : 0;
        },
        quietTerminal());
    ::close(result[1]);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("still"));
    session->hangUp();
    EXPECT_FALSE(session->waitExit(std::chrono::milliseconds(500))) << "the run ended at EOF";
    session->signal(SIGTERM);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(result[0]);
    EXPECT_EQ(text, "no error");
}

// Once SIGTERM has been taken, its handler is gone: the View after the loop ends sees that,
// tells the test and then hangs, so only the default effect of a second signal can end it.
struct HangingEndModel {
    Cmd Init() const { return {}; }
    std::pair<HangingEndModel, Cmd> Update(const Msg&) const { return {*this, {}}; }
    std::string View() const {
        struct sigaction current {};
        ::sigaction(SIGINT, nullptr, &current);
        if (current.sa_handler == SIG_DFL) {
            const char ready = 'r';
            [[maybe_unused]] const ssize_t n = ::write(gReadyFd, &ready, 1);
            std::this_thread::sleep_for(std::chrono::seconds(60));
        }
        return "alive";
    }
};

TEST(Runner, ASecondSignalDuringTheEndEndsTheProcessAtOnce) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    auto session = PtySession::forkFunction(
        [&ready] {
            ::close(ready[0]);
            gReadyFd = ready[1];
            return runAsMain(HangingEndModel{});
        },
        quietTerminal());
    ::close(ready[1]);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("alive"));
    session->signal(SIGTERM);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    session->signal(SIGINT);
    const auto status = session->waitExit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the second signal was caught";
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGINT);
}

enum class Where { Init, Update, View, Command };

struct FaultModel {
    Where where;
    int phase = 0;

    Cmd Init() const {
        if (where == Where::Init) throw std::runtime_error("boom in Init");
        if (where == Where::Command)
            return []() -> Msg { throw std::runtime_error("boom in a command"); };
        return yield(Step{1});
    }
    std::pair<FaultModel, Cmd> Update(const Msg& msg) const {
        if (where == Where::Update) throw std::runtime_error("boom in Update");
        FaultModel next = *this;
        if (msgAs<Step>(msg)) next.phase = 1;
        return {next, {}};
    }
    std::string View() const {
        if (where == Where::View && phase == 1) throw std::runtime_error("boom in View");
        return "fine";
    }
};

struct FaultCase {
    const char* name;
    Where where;
    const char* description;
};

class RunnerFault : public testing::TestWithParam<FaultCase> {};

TEST_P(RunnerFault, EndsWithTheReportTheErrorAndTheTerminalRestored) {
    const FaultCase& c = GetParam();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ::close(master);
    ::close(slave);

    const Where where = c.where;
    auto session =
        PtySession::forkFunction([where] { return runAsMain(FaultModel{where}); }, quietTerminal());
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    const auto after = session->attributes();
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::sameAttributes(*after, before));

    const std::string& out = session->output();
    const std::size_t end = out.rfind(kEnd);
    ASSERT_NE(end, std::string::npos) << out;
    const std::size_t error = out.find("Error: program was killed: program experienced a panic");
    EXPECT_GT(error, end);
    const std::string lf = where == Where::Command ? "\n" : "\r\n";
    const std::string heading =
        where == Where::Command ? "Caught panic in a background activity:" : "Caught panic:";
    const std::size_t report =
        out.find(heading + lf + lf + c.description + lf + lf + "Restoring terminal..." + lf + lf);
    ASSERT_NE(report, std::string::npos) << out;
    // A fault on the loop is reported on the restored terminal; one in a command at once, on
    // the alternate screen.
    if (where == Where::Command) {
        EXPECT_LT(report, end);
    } else {
        EXPECT_GT(report, end);
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerFault,
                         testing::Values(FaultCase{"Init", Where::Init, "boom in Init"},
                                         FaultCase{"Update", Where::Update, "boom in Update"},
                                         FaultCase{"View", Where::View, "boom in View"},
                                         FaultCase{"Command", Where::Command, "boom in a command"}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sb::terminal

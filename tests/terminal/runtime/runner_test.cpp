// The runner with small test models, each run in a forked child under a pseudo-terminal: how
// batches, quit and commands flow, delayed commands kept on the loop's clock, which frames reach
// the screen, and faults in Init, Update, View and a command.
#include "searchbox/runtime/runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "searchbox/core/command.h"
#include "searchbox/core/timer.h"
#include "support/forked_run.h"
#include "support/pty_session.h"
#include "terminal/core/runner_commands.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using test::PtyOptions;
using test::PtySession;
using test::quietTerminal;
using test::runAsMain;

constexpr std::string_view kEnd = test::kEndSequences;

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

// A window closed while SIGHUP is ignored (nohup, an ssh session dropped): the terminal's end of
// input ends the run at once instead of leaving it running for ever without a terminal.
TEST(Runner, AHangUpEndsTheRunWithTheHangUp) {
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    auto session = PtySession::forkFunction(
        [&result] {
            ::close(result[0]);
            ::signal(SIGHUP, SIG_IGN);  // the hang-up itself must not end the child
            RunResult<StillModel> run = searchbox::runtime::run(StillModel{});
            const std::string text = run.error ? run.error->text : "no error";
            [[maybe_unused]] const ssize_t n = ::write(result[1], text.data(), text.size());
            return run.error ? 1 : 0;
        },
        quietTerminal());
    ::close(result[1]);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("still"));
    session->hangUp();
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(result[0]);
    EXPECT_EQ(text, "program was killed: the terminal hung up");
}

// Once SIGTERM has been taken, its handler is gone: the View after the loop ends sees that,
// tells the test and then hangs, so only the default effect of a second signal can end it.
struct HangingEndModel {
    Cmd Init() const { return {}; }
    std::pair<HangingEndModel, Cmd> Update(const Msg&) const { return {*this, {}}; }
    std::string View() const {
        struct sigaction current = {};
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

using Clock = std::chrono::steady_clock;

// The threads of this process now.
int threadCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
    return count;
}

// What a delayed command yields: whether its timer ran out.
struct Outcome {
    bool ranOut;
};

Cmd delayed(const std::shared_ptr<Timer>& timer) {
    return afterDelay(timer, [](bool ranOut) { return Msg(Outcome{ranOut}); });
}

// The timers of a run, made before it so that the test models can reach them.
std::shared_ptr<Timer> gTimer;
Clock::time_point gStart;
std::string gResult;

enum class Canceller { Update, Command };

// A timer far in the future is cancelled from Update or from a command's thread: its command
// must yield at once, or the run would last ten minutes.
struct CancelModel {
    Canceller canceller;

    Cmd Init() const {
        gTimer = std::make_shared<Timer>(Clock::now() + std::chrono::minutes(10));
        Cmd cancel = canceller == Canceller::Command ? Cmd([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gTimer->cancel();
            return Msg();
        })
                                                     : yield(Step{1});
        return batch({delayed(gTimer), std::move(cancel)});
    }
    std::pair<CancelModel, Cmd> Update(const Msg& msg) const {
        if (msgAs<Step>(msg)) gTimer->cancel();
        if (const Outcome* outcome = msgAs<Outcome>(msg)) {
            gResult = outcome->ranOut ? "ran out" : "cancelled";
            return {*this, quit()};
        }
        return {*this, {}};
    }
    std::string View() const { return "cancel"; }
};

class RunnerCancel : public testing::TestWithParam<Canceller> {};

TEST_P(RunnerCancel, ACancelledDelayedCommandYieldsAtOnce) {
    const Canceller canceller = GetParam();
    auto session = PtySession::forkFunction(
        [canceller] {
            const int status = runAsMain(CancelModel{canceller});
            writeLine("RESULT " + gResult + "\n");
            return status;
        },
        quietTerminal());
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the cancelled command waited for its deadline";
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(session->output().find("RESULT cancelled"), std::string::npos) << session->output();
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerCancel,
                         testing::Values(Canceller::Update, Canceller::Command),
                         [](const testing::TestParamInfo<Canceller>& info) {
                             return std::string(info.param == Canceller::Update ? "FromUpdate"
                                                                                : "FromACommand");
                         });

constexpr auto kDelay = std::chrono::milliseconds(300);

// Many delayed commands at once, each with its own timer; the first to run out reports the
// threads of the process while the others still wait.
int gRanOut = 0;
int gThreadsWhileWaiting = 0;
constexpr int kManyTimers = 300;

struct ManyTimersModel {
    Cmd Init() const {
        gStart = Clock::now();
        std::vector<Cmd> commands;
        for (int i = 0; i < kManyTimers; ++i)
            commands.push_back(
                delayed(std::make_shared<Timer>(gStart + kDelay + i * kDelay / 100)));
        return batch(std::move(commands));
    }
    std::pair<ManyTimersModel, Cmd> Update(const Msg& msg) const {
        const Outcome* outcome = msgAs<Outcome>(msg);
        if (!outcome) return {*this, {}};
        if (!outcome->ranOut) gResult = "a timer was cancelled";
        if (gRanOut++ == 0) {
            gThreadsWhileWaiting = threadCount();
            // Never before the delay, however the deadline is rounded.
            if (Clock::now() - gStart < kDelay) gResult = "ran out early";
        }
        return {*this, gRanOut == kManyTimers ? quit() : Cmd{}};
    }
    std::string View() const { return "timers " + std::to_string(gRanOut); }
};

TEST(Runner, DelayedCommandsRunOutAfterTheirDelayWithoutAThreadEach) {
    auto session = PtySession::forkFunction(
        [] {
            gResult = "fine";
            const int status = runAsMain(ManyTimersModel{});
            writeLine("RESULT " + gResult + " ran out " + std::to_string(gRanOut) + " threads " +
                      std::to_string(gThreadsWhileWaiting) + "\n");
            return status;
        },
        quietTerminal());
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const std::string& out = session->output();
    const std::size_t result = out.find("RESULT fine ran out " + std::to_string(kManyTimers));
    ASSERT_NE(result, std::string::npos) << out;
    // The loop, the input reader, signal watching, the painter's writer and the worker that ran
    // the batch: a handful, never one per timer.
    const int threads = std::stoi(out.substr(out.find("threads ", result) + 8));
    EXPECT_GT(threads, 0);
    EXPECT_LE(threads, 10);
}

// Delayed: in the message a delayed command makes on the loop, which counts as a command's.
enum class Where { Init, Update, View, Command, Delayed };

struct FaultModel {
    Where where;
    int phase = 0;

    Cmd Init() const {
        if (where == Where::Init) throw std::runtime_error("boom in Init");
        if (where == Where::Command)
            return []() -> Msg { throw std::runtime_error("boom in a command"); };
        if (where == Where::Delayed)
            return afterDelay(std::make_shared<Timer>(Clock::now()), [](bool) -> Msg {
                throw std::runtime_error("boom in a delayed command");
            });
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
    // A fresh pseudo-terminal has the attributes the program's terminal started with.
    const std::optional<termios> fresh = test::freshTerminalAttributes();
    ASSERT_TRUE(fresh);
    const termios before = *fresh;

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
    const bool inCommand = where == Where::Command || where == Where::Delayed;
    const std::string lf = inCommand ? "\n" : "\r\n";
    const std::string heading =
        inCommand ? "Caught panic in a background activity:" : "Caught panic:";
    const std::size_t report =
        out.find(heading + lf + lf + c.description + lf + lf + "Restoring terminal..." + lf + lf);
    ASSERT_NE(report, std::string::npos) << out;
    // A fault on the loop is reported on the restored terminal; one in a command at once, on
    // the alternate screen.
    if (inCommand) {
        EXPECT_LT(report, end);
    } else {
        EXPECT_GT(report, end);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runner, RunnerFault,
    testing::Values(FaultCase{"Init", Where::Init, "boom in Init"},
                    FaultCase{"Update", Where::Update, "boom in Update"},
                    FaultCase{"View", Where::View, "boom in View"},
                    FaultCase{"Command", Where::Command, "boom in a command"},
                    FaultCase{"Delayed", Where::Delayed, "boom in a delayed command"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace searchbox::runtime

// The runner's failures and signals with small test models, each run in a forked child under a
// pseudo-terminal: where a fault's call trace goes, a read of the input terminal that fails, a
// size query that fails, a second SIGINT while the run ends, a stop and continue, and a fault on a
// worker thread.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "searchbox/input/key_event.h"
#include "searchbox/runtime/runner.h"
#include "support/forked_run.h"
#include "support/pty_session.h"

namespace searchbox::runtime {

using namespace searchbox::core;
using namespace searchbox::input;
namespace {

using test::PtySession;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

int gReadyFd = -1;

void tellTest() {
    const char ready = 'r';
    [[maybe_unused]] const ssize_t n = ::write(gReadyFd, &ready, 1);
}

// Shows "still" and quits on "q".
struct StillModel {
    Cmd Init() const { return {}; }
    std::pair<StillModel, Cmd> Update(const Msg& msg) const {
        const KeyEvent* key = msgAs<KeyEvent>(msg);
        return {*this, key && keyName(*key) == "q" ? quit() : Cmd{}};
    }
    std::string View() const { return "still"; }
};

enum class Where { Init, Update, View, Command };

struct NotAStandardException {};

struct FaultModel {
    Where where;
    bool standard = true;
    bool started = false;

    [[noreturn]] void fail(const char* what) const {
        if (!standard) throw NotAStandardException{};
        throw std::runtime_error(what);
    }
    Cmd Init() const {
        if (where == Where::Init) fail("boom in Init");
        if (where == Where::Command) return [*this]() -> Msg { fail("boom in a command"); };
        return [] { return Msg(true); };
    }
    std::pair<FaultModel, Cmd> Update(const Msg&) const {
        if (where == Where::Update) fail("boom in Update");
        FaultModel next = *this;
        next.started = true;
        return {next, {}};
    }
    std::string View() const {
        if (where == Where::View && started) fail("boom in View");
        return "fine";
    }
};

struct TraceCase {
    const char* name;
    Where where;
    bool standard;
    const char* description;
};

class RunnerFaultTrace : public testing::TestWithParam<TraceCase> {};

// The report goes to standard output, the trace of the active calls to standard error only.
TEST_P(RunnerFaultTrace, GoesToStandardErrorAfterTheReport) {
    const TraceCase& c = GetParam();
    char path[] = "/tmp/searchbox-fault-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    const FaultModel model{c.where, c.standard};
    auto session = PtySession::forkFunction(
        [model, file] {
            ::dup2(file, STDERR_FILENO);
            return test::runAsMain(model);
        },
        test::quietTerminal());
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit();
    ::lseek(file, 0, SEEK_SET);
    const std::string standardError = test::readToEnd(file);
    ::close(file);
    ::unlink(path);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);

    const std::string& out = session->output();
    const std::string lf = c.where == Where::Command ? "\n" : "\r\n";
    EXPECT_NE(out.find(lf + lf + c.description + lf + lf + "Restoring terminal..."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Error: program was killed: program experienced a panic"),
              std::string::npos);
    constexpr std::string_view kTraceHeading = "Active calls when the fault was caught:\n";
    EXPECT_EQ(out.find("Active calls"), std::string::npos) << "the trace went to the terminal";
    ASSERT_EQ(standardError.rfind(kTraceHeading, 0), 0u) << standardError;
    // At least one frame follows the heading.
    EXPECT_GT(standardError.size(), kTraceHeading.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Runner, RunnerFaultTrace,
    testing::Values(TraceCase{"Init", Where::Init, true, "boom in Init"},
                    TraceCase{"Update", Where::Update, true, "boom in Update"},
                    TraceCase{"View", Where::View, true, "boom in View"},
                    TraceCase{"Command", Where::Command, true, "boom in a command"},
                    TraceCase{"UpdateOther", Where::Update, false,
                              "an exception that is not a std::exception"},
                    TraceCase{"CommandOther", Where::Command, false,
                              "an exception that is not a std::exception"}),
    [](const testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

// A process in a background group that ignores SIGTTIN gets EIO for a read of its terminal: a
// read failure that is not the end of input. The reader reads once a key arrives.
TEST(RunnerFailure, AFailedReadEndsTheRunWithTheReadErrorAndRestoresTheTerminal) {
    const auto before = test::freshTerminalAttributes();
    ASSERT_TRUE(before);
    auto session = PtySession::forkFunction(
        [] { return test::runInBackgroundGroup([] { return test::runAsMain(StillModel{}); }); },
        test::quietTerminal());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("still"));
    session->write("x");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    const auto after = session->attributes();
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::sameAttributes(*after, *before));
    const std::string& out = session->output();
    const std::size_t end = out.rfind(test::kEndSequences);
    ASSERT_NE(end, std::string::npos) << out;
    const std::size_t error =
        out.find("Error: program was killed: error reading input: input/output error\r\n");
    ASSERT_NE(error, std::string::npos) << out;
    EXPECT_GT(error, end);
}

// Every ioctl on a terminal that has hung up fails with EIO. With the keys read from a second
// terminal that lives on, standard output's hanging up is first found by the next size query,
// which ends the run with the system's reason alone.
TEST(RunnerFailure, AFailedSizeQueryEndsTheRunWithTheSystemsReason) {
    Pipe result;
    ASSERT_GE(result.read, 0);
    auto session = PtySession::forkFunction(
        [&result] {
            result.closeRead();
            ::signal(SIGHUP, SIG_IGN);  // the hang-up itself must not end the child
            int keysMaster = -1;
            int keys = -1;
            if (::openpty(&keysMaster, &keys, nullptr, nullptr, nullptr) != 0) return 125;
            ::dup2(keys, STDIN_FILENO);
            RunResult<StillModel> run = searchbox::runtime::run(StillModel{}, {.altScreen = true});
            const std::string text = run.error ? run.error->text : "no error";
            [[maybe_unused]] const ssize_t n = ::write(result.write, text.data(), text.size());
            return run.error ? 1 : 0;
        },
        test::quietTerminal());
    result.closeWrite();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("still"));
    session->hangUp();
    session->signal(SIGWINCH);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 1);
    EXPECT_EQ(test::readToEnd(result.read), "program was killed: input/output error");
}

// A fault on a worker thread (here the worker raises SIGSEGV at itself, as a bad pointer would)
// gives the terminal back before the process dies of it, as every signal that ends the process
// does. The model's command waits until the first paint has been read, so the end is all that
// follows it.
struct SegfaultModel {
    Cmd Init() const {
        return [] {
            char go = 0;
            [[maybe_unused]] const ssize_t n = ::read(gReadyFd, &go, 1);
            ::raise(SIGSEGV);
            return Msg{};
        };
    }
    std::pair<SegfaultModel, Cmd> Update(const Msg&) const { return {*this, {}}; }
    std::string View() const { return "still"; }
};

TEST(RunnerSignals, AFaultOnAWorkerGivesTheTerminalBackThenEndsTheProcess) {
    struct sigaction current = {};
    ::sigaction(SIGSEGV, nullptr, &current);
    if (current.sa_handler != SIG_DFL) GTEST_SKIP() << "a sanitizer handles SIGSEGV here";
    const auto before = test::freshTerminalAttributes();
    ASSERT_TRUE(before);
    Pipe go;
    ASSERT_GE(go.read, 0);
    auto session = PtySession::forkFunction(
        [&go] {
            go.closeWrite();
            gReadyFd = go.read;
            return test::runAsMain(SegfaultModel{});
        },
        test::quietTerminal());
    go.closeRead();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("still"));
    ASSERT_TRUE(
        session->waitFor("\x1b[1;H", PtySession::kPatience, session->output().find("still")));
    const std::size_t mark = session->output().size();
    const char byte = 'g';
    ASSERT_EQ(::write(go.write, &byte, 1), 1);
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGSEGV);
    EXPECT_EQ(session->output().substr(mark), test::kEndSequences);
    const auto after = session->attributes();
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::sameAttributes(*after, *before));
}

// After the first SIGINT the end of the run is held up: the painter is inside a write far bigger
// than the terminal takes while the test reads nothing. A command tells the test once the
// handler is gone; the second SIGINT then has its default effect.
struct StuckEndModel {
    Cmd Init() const {
        return [] {
            for (;;) {
                struct sigaction current = {};
                ::sigaction(SIGINT, nullptr, &current);
                if (current.sa_handler == SIG_DFL) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            tellTest();
            return Msg{};
        };
    }
    std::pair<StuckEndModel, Cmd> Update(const Msg&) const { return {*this, {}}; }
    std::string View() const {
        std::string big = "zero";
        for (int i = 0; i < 250000; ++i) big += "\x1b[0m";
        return big;
    }
};

TEST(RunnerSignals, ASecondInterruptDuringTheEndEndsTheProcessAtOnce) {
    Pipe ready;
    ASSERT_GE(ready.read, 0);
    auto session = PtySession::forkFunction(
        [&ready] {
            ready.closeRead();
            gReadyFd = ready.write;
            return test::runAsMain(StuckEndModel{});
        },
        test::quietTerminal());
    ready.closeWrite();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("zero"));
    session->signal(SIGINT);
    char byte = 0;
    ASSERT_EQ(::read(ready.read, &byte, 1), 1);
    session->signal(SIGINT);
    const auto status = session->waitExit(std::chrono::seconds(30));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited) << "the run ended by itself with status " << status->code;
    EXPECT_EQ(status->signal, SIGINT);
}

// SIGTSTP gives the terminal back as an end does, without a paint, and then stops the process;
// SIGCONT in the foreground takes the terminal again and paints the whole frame, and q ends the
// run as usual.
TEST(RunnerSignals, StopGivesTheTerminalBackAndContinueInTheForegroundTakesItAgain) {
    constexpr std::string_view kStart =
        "\x1b[?25l"                          // hide the cursor
        "\x1b[?1049h\x1b[2J\x1b[H\x1b[?25l"  // alternate screen
        "\x1b[?2004h"                        // bracketed paste
        "\x1b[?7l";                          // autowrap off
    const auto before = test::freshTerminalAttributes();
    ASSERT_TRUE(before);
    Pipe report;
    ASSERT_GE(report.read, 0);
    auto session = PtySession::forkFunction(
        [&report] {
            report.closeRead();
            return test::runAsForegroundJob([] { return test::runAsMain(StillModel{}); },
                                            report.write);
        },
        test::quietTerminal());
    report.closeWrite();
    ASSERT_NE(session, nullptr);
    const auto pidLine = test::readLine(report.read);
    ASSERT_TRUE(pidLine && pidLine->rfind("pid ", 0) == 0);
    const pid_t job = static_cast<pid_t>(std::stoi(pidLine->substr(4)));
    ASSERT_TRUE(session->waitFor("still"));

    const std::size_t beforeStop = session->output().size();
    ASSERT_EQ(::kill(job, SIGTSTP), 0);
    EXPECT_EQ(test::readLine(report.read), "stopped " + std::to_string(SIGTSTP));
    // Nothing is written while the process is stopped: the end's sequences are the last bytes.
    EXPECT_TRUE(session->waitFor(test::kEndSequences, PtySession::kPatience, beforeStop));
    const std::string stopping = session->output().substr(beforeStop);
    EXPECT_TRUE(stopping.size() >= test::kEndSequences.size() &&
                stopping.substr(stopping.size() - test::kEndSequences.size()) ==
                    test::kEndSequences)
        << stopping;
    const auto stopped = session->attributes();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(test::sameAttributes(*stopped, *before)) << "the terminal was not given back";

    const std::size_t beforeContinue = session->output().size();
    ASSERT_EQ(::kill(job, SIGCONT), 0);
    EXPECT_EQ(test::readLine(report.read), "continued");
    // The frame is the one on the screen before the stop: only a full paint writes it again.
    ASSERT_TRUE(session->waitFor("still", PtySession::kPatience, beforeContinue))
        << session->output().substr(beforeContinue);
    const std::string continuing = session->output().substr(beforeContinue);
    EXPECT_EQ(continuing.substr(0, kStart.size() + 3), std::string(kStart) + "\x1b[H")
        << continuing;
    const auto continued = session->attributes();
    ASSERT_TRUE(continued);
    EXPECT_TRUE(test::isRaw(*continued));

    const std::size_t beforeQuit = session->output().size();
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(session->output().find(test::kEndSequences, beforeQuit), std::string::npos);
    const auto after = session->attributes();
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::sameAttributes(*after, *before));
}

}  // namespace
}  // namespace searchbox::runtime

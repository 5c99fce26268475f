// The window closed under the program (the pseudo-terminal's master side gone). With SIGHUP at
// its default the process dies of it, having given back what it still can; with SIGHUP ignored
// (nohup, `trap '' HUP`) the hang-up is seen as the end of input or a failed read or write, and
// the run ends at once as an abnormal end, status 1, with its error line where it can still be
// written. Nothing may wait for ever on the terminal that has gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/forked_run.h"
#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::kColumns;
using test::kRows;
using test::PtyOptions;
using test::PtySession;
using test::TempDir;
using test::VtermScreen;

constexpr std::string_view kEnd = test::kEndSequences;
constexpr std::string_view kHungUpLine = "Error: program was killed: the terminal hung up\n";

struct HangUp {
    const char* name;
    bool sighupIgnored;
    bool outputToFile;    // standard output a file, keys still from the terminal
    bool keysFromDevTty;  // standard input /dev/null, so the keys come through /dev/tty
    bool outputStopped;   // the terminal had stopped taking output before it went
};

void PrintTo(const HangUp& hangUp, std::ostream* out) {
    *out << hangUp.name;
}

const HangUp kHangUps[] = {
    {"SighupAtItsDefault", false, false, false, false},
    {"SighupAtItsDefaultOutputToAFile", false, true, false, false},
    {"SighupIgnored", true, false, false, false},
    {"SighupIgnoredOutputStopped", true, false, false, true},
    {"SighupIgnoredOutputToAFile", true, true, false, false},
    {"SighupIgnoredKeysFromDevTty", true, true, true, false},
};

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// Waits until the program has painted its first frame: on the terminal the box, in the file its
// loading line. False when it never came or the program ended first.
bool waitUntilPainted(PtySession& session, const HangUp& hangUp, const fs::path& output) {
    if (!hangUp.outputToFile) {
        VtermScreen screen(kColumns, kRows);
        return test::waitForField(session, screen, "> Search");
    }
    const auto deadline = Clock::now() + PtySession::kPatience;
    while (Clock::now() < deadline) {
        if (readFile(output).find("loading...") != std::string::npos) return true;
        if (session.waitExit(10ms)) return false;
    }
    return false;
}

class HangUpEndToEnd : public ::testing::TestWithParam<HangUp> {};

TEST_P(HangUpEndToEnd, EndsTheRunAtOnce) {
    const HangUp& hangUp = GetParam();
    TempDir dir;
    const fs::path output = dir.path() / "output";
    PtyOptions options = test::quietOptions();
    if (hangUp.sighupIgnored) options.ignoredSignals = {SIGHUP};
    if (hangUp.outputToFile) options.stdoutFile = output.string();
    if (hangUp.keysFromDevTty) options.stdinFile = "/dev/null";
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    ASSERT_TRUE(session);
    ASSERT_TRUE(waitUntilPainted(*session, hangUp, output)) << "the program never painted";

    std::optional<test::OutputFlow> flow;
    if (hangUp.outputStopped) {
        flow.emplace(*session);
        ASSERT_TRUE(flow->stop());
        // A paint of every row that the terminal cannot take: the writer is waiting for it when
        // the terminal goes.
        session->resize(100, 30);
    }
    session->hangUp();
    const auto status = session->waitExit();
    ASSERT_TRUE(status) << "still running after the hang-up";
    if (hangUp.sighupIgnored) {
        EXPECT_TRUE(status->exited && status->code == 1) << test::describe(status);
    } else {
        EXPECT_FALSE(status->exited) << test::describe(status);
        EXPECT_EQ(status->signal, SIGHUP);
    }

    if (!hangUp.outputToFile) return;
    // Standard output is still there: the end's sequences go out once, and after them the error
    // line of a run that ended for want of its terminal.
    const std::string written = readFile(output);
    EXPECT_EQ(count(written, kEnd), 1u) << ::testing::PrintToString(written);
    if (hangUp.sighupIgnored) {
        EXPECT_TRUE(written.ends_with(std::string(kEnd) + std::string(kHungUpLine)))
            << ::testing::PrintToString(
                   written.substr(written.size() - std::min<std::size_t>(written.size(), 120)));
        EXPECT_EQ(count(written, kHungUpLine), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(WindowClosed, HangUpEndToEnd, ::testing::ValuesIn(kHangUps),
                         [](const ::testing::TestParamInfo<HangUp>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace searchbox

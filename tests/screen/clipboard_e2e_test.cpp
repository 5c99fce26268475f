// Ctrl+V in the real program under a pseudo-terminal with fake clipboard programs: a huge
// clipboard pasted in bounded memory, a run that ends while a paste still waits for its program,
// programs that never end gone with the run on every way it ends, one that writes for ever ended
// once the field is full, one that leaves something holding its output pasting at once, and a
// silent one ended after five seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/pty_session.h"
#include "support/screen_wait.h"
#include "support/search_session.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ExpectedEnd;
using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::peakResidentKiB;
using test::PtyOptions;
using test::PtySession;
using test::startShown;
using test::TempDir;
using test::VtermScreen;
using test::waitForField;

// The fake programs come first on the search path; the system's directories stay for the tools
// the scripts use. No background query (screen-256color skips it) and no Wayland, so the fake
// xclip is the choice.
PtyOptions clipboardOptions(const TempDir& bin) {
    return test::isolatedOptions("screen-256color",
                                 {"PATH=" + bin.path().string() + ":/usr/bin:/bin"});
}

using test::processRuns;
using test::waitUntilGone;

TEST(ClipboardEndToEnd, AHugeClipboardIsPastedInBoundedMemory) {
    TempDir bin;
    // 256 MiB of "abcdefghij\n"; only the first 30 characters can ever enter the field.
    bin.addScript("xclip", "yes abcdefghij | head -c 268435456");

    VtermScreen screen(kColumns, kRows);
    auto session = startShown(clipboardOptions(bin), screen);
    ASSERT_TRUE(session);
    const std::optional<long> idle = peakResidentKiB(session->pid());
    ASSERT_TRUE(idle);

    session->write("\x16");  // ctrl+v
    // The line feeds became spaces and the limit cut the rest: 30 characters, the cursor cell
    // and the border.
    ASSERT_TRUE(waitForField(*session, screen, "┃ > abcdefghij abcdefghij abcdefgh  ┃"))
        << screen.rowText(kFieldRow);
    const std::optional<long> afterPaste = peakResidentKiB(session->pid());
    ASSERT_TRUE(afterPaste);
    EXPECT_LT(*afterPaste - *idle, 8 * 1024)
        << "peak resident size grew from " << *idle << " KiB to " << *afterPaste << " KiB";

    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

TEST(ClipboardEndToEnd, QuittingDuringAHangingPasteEndsNormally) {
    TempDir bin;
    const fs::path started = bin.path() / "started";
    // Says that it runs (and its process id, written whole before the file appears), then waits
    // as long as the program that started it lives, so that it never outlives the test.
    bin.addScript("xclip", "f='" + started.string() +
                               "'\n"
                               "echo $$ > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n"
                               "while kill -0 $PPID 2>/dev/null; do sleep 0.05; done");

    VtermScreen screen(kColumns, kRows);
    auto session = startShown(clipboardOptions(bin), screen);
    ASSERT_TRUE(session);

    session->write("\x16");  // ctrl+v
    const auto deadline = Clock::now() + PtySession::kPatience;
    while (!fs::exists(started) && Clock::now() < deadline) session->readFor(20ms);
    ASSERT_TRUE(fs::exists(started)) << "the clipboard program never started";
    pid_t clipboardPid = 0;
    std::ifstream(started) >> clipboardPid;
    ASSERT_GT(clipboardPid, 0);

    session->write("q");
    // A sanitiser's report, if any, went to the terminal; it tells what went wrong.
    const ::testing::AssertionResult ended = test::endedAndGaveBack(*session);
    const std::size_t report = session->output().find("WARNING: ");
    EXPECT_TRUE(ended) << (report == std::string::npos ? ""
                                                       : session->output().substr(report, 4000));

    // The clipboard program notices that its parent is gone; it must not outlive the test.
    const auto gone = Clock::now() + PtySession::kPatience;
    while (processRuns(clipboardPid) && Clock::now() < gone) session->readFor(20ms);
    if (processRuns(clipboardPid)) {
        ::kill(clipboardPid, SIGKILL);
        ADD_FAILURE() << "the clipboard program outlived the run";
    }
}

// The pids that the fake programs wrote, each to a file of its own named started.<pid>, whole.
std::vector<pid_t> startedPrograms(const TempDir& bin) {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator(bin.path())) {
        const std::string name = entry.path().filename().string();
        // A program still noting itself has only its temporary file, which names no pid yet.
        if (name.starts_with("started.") && !name.starts_with("started.tmp."))
            pids.push_back(std::stoi(name.substr(8)));
    }
    return pids;
}

// The fake clipboard programs of a test, and what they started, gone or killed by the end of it.
struct KillLeftovers {
    const TempDir& bin;
    ~KillLeftovers() {
        for (const pid_t pid : startedPrograms(bin)) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    }
};

// Records a program as started: written whole before the file that names it appears.
// `pid` is the shell's word for the one to note: its own ($$) or the last one it started ($!).
std::string noteStarted(const TempDir& bin, const std::string& pid = "$$") {
    const std::string started = (bin.path() / "started").string();
    return "touch '" + started + ".tmp.'" + pid + " && mv '" + started + ".tmp.'" + pid + " '" +
           started + ".'" + pid + "\n";
}

bool waitForStarted(PtySession& session, const TempDir& bin, std::size_t count) {
    const auto deadline = Clock::now() + PtySession::kPatience;
    while (startedPrograms(bin).size() < count && Clock::now() < deadline) session.readFor(20ms);
    return startedPrograms(bin).size() >= count;
}

// Each started program and all of its process group have gone; the failure names who has not.
::testing::AssertionResult allGone(const TempDir& bin) {
    std::string left;
    for (const pid_t pid : startedPrograms(bin)) {
        if (!waitUntilGone(pid, PtySession::kPatience))
            left += " " + std::to_string(pid) + " (" +
                    std::to_string(test::runningInGroup(pid).size()) + " in its group)";
    }
    if (left.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still running:" << left;
}

struct RunEnd {
    const char* name;
    bool sighupIgnored;
    std::function<void(PtySession&)> end;
    ExpectedEnd expected;  // unset for a hang-up: the terminal that would show the end has gone
    std::optional<test::ExitStatus> hungUp;
};

void PrintTo(const RunEnd& end, std::ostream* out) {
    *out << end.name;
}

const RunEnd kRunEnds[] = {
    {"Q", false, [](PtySession& s) { s.write("q"); }, {}, std::nullopt},
    {"Sigterm", false, [](PtySession& s) { s.signal(SIGTERM); }, {}, std::nullopt},
    {"Sigint",
     false,
     [](PtySession& s) { s.signal(SIGINT); },
     {.code = 1, .afterEnd = "Error: program was killed: program was interrupted\r\n"},
     std::nullopt},
    {"HangUpSighupAtItsDefault",
     false,
     [](PtySession& s) { s.hangUp(); },
     {},
     test::ExitStatus{false, -1, SIGHUP}},
    {"HangUpSighupIgnored",
     true,
     [](PtySession& s) { s.hangUp(); },
     {},
     test::ExitStatus{true, 1, 0}},
};

class ClipboardRunEnd : public ::testing::TestWithParam<RunEnd> {};

// Clipboard programs that never end by themselves (deaf to the terminal's hang-up and silent
// for less than their patience) and what they start are all gone once the run has ended,
// however it ends.
TEST_P(ClipboardRunEnd, NoClipboardProgramOutlivesTheRun) {
    const RunEnd& runEnd = GetParam();
    TempDir bin;
    const KillLeftovers leftovers{bin};
    bin.addScript("xclip", noteStarted(bin) +
                               "trap '' HUP\n"
                               "(exec sleep 1000) &\n"
                               "while :; do sleep 0.2; done");
    PtyOptions options = clipboardOptions(bin);
    if (runEnd.sighupIgnored) options.ignoredSignals = {SIGHUP};
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(options, screen);
    ASSERT_TRUE(session);

    // Ctrl+V six times: the field asks for two pastes, one running and one waiting, and drops
    // the rest; the commands run side by side, so both programs are alive at once.
    session->write(std::string(6, '\x16'));
    ASSERT_TRUE(waitForStarted(*session, bin, 2)) << startedPrograms(bin).size() << " started";
    runEnd.end(*session);
    if (runEnd.hungUp) {
        const auto status = session->waitExit();
        ASSERT_TRUE(status) << "still running after the hang-up";
        EXPECT_EQ(test::describe(status), test::describe(runEnd.hungUp));
    } else {
        EXPECT_TRUE(test::endedAndGaveBack(*session, runEnd.expected));
    }
    EXPECT_TRUE(allGone(bin));
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, ClipboardRunEnd, ::testing::ValuesIn(kRunEnds),
                         [](const ::testing::TestParamInfo<RunEnd>& info) {
                             return std::string(info.param.name);
                         });

// CPU time the process has used, over all its threads, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

TEST(ClipboardEndToEnd, AClipboardThatWritesForEverFillsTheFieldAndIsEnded) {
    TempDir bin;
    const KillLeftovers leftovers{bin};
    // Deaf to SIGPIPE and SIGTERM: only being killed ends it.
    bin.addScript("xclip", noteStarted(bin) +
                               "trap '' PIPE TERM\n"
                               "while :; do printf 'abcdefghij\\n'; done 2>/dev/null");
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(clipboardOptions(bin), screen);
    ASSERT_TRUE(session);

    session->write("\x16");  // ctrl+v
    ASSERT_TRUE(waitForField(*session, screen, "┃ > abcdefghij abcdefghij abcdefgh  ┃"))
        << screen.rowText(kFieldRow);
    ASSERT_EQ(startedPrograms(bin).size(), 1u);
    EXPECT_TRUE(allGone(bin));

    // Nothing reads on once it is over: the program idles. A second of reading for ever took
    // more than half of it.
    const long before = cpuTicks(session->pid());
    session->readFor(1000ms);
    const long used = cpuTicks(session->pid()) - before;
    EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 5) << used << " ticks of CPU time in a second";

    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

TEST(ClipboardEndToEnd, AnXclipWhoseChildHoldsItsOutputPastesAtOnce) {
    TempDir bin;
    const KillLeftovers leftovers{bin};
    // Exits at once, leaving behind something that keeps its output open for ever (noted as
    // started only so that the test kills it at its end).
    bin.addScript("xclip", "sleep 1000 &\n" + noteStarted(bin, "$!") + "printf 'hello world\\n'\n");
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(clipboardOptions(bin), screen);
    ASSERT_TRUE(session);

    session->write("\x16");  // ctrl+v
    // Before its patience runs out: a paste that ended by it would be dropped.
    EXPECT_TRUE(waitForField(*session, screen, "> hello world", 4000ms))
        << screen.rowText(kFieldRow);
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

TEST(ClipboardEndToEnd, ASilentClipboardIsEndedAfterFiveSecondsAndNothingIsPasted) {
    TempDir bin;
    const KillLeftovers leftovers{bin};
    bin.addScript("xclip", noteStarted(bin) + "exec sleep 1000");
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(clipboardOptions(bin), screen);
    ASSERT_TRUE(session);

    session->write("\x16");  // ctrl+v
    const auto pressed = Clock::now();
    ASSERT_TRUE(waitForStarted(*session, bin, 1));
    const pid_t program = startedPrograms(bin).front();
    const auto deadline = pressed + 5s + PtySession::kPatience;
    while (processRuns(program) && Clock::now() < deadline) session->readFor(50ms);
    EXPECT_FALSE(processRuns(program)) << "never ended";
    EXPECT_GE(Clock::now() - pressed, 4500ms) << "ended before its patience ran out";

    // Nothing came of it, and the program goes on.
    session->write("x");
    EXPECT_TRUE(waitForField(*session, screen, "┃ > x  "));
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

}  // namespace
}  // namespace searchbox

// The program under conditions a user or a careless parent creates: standard output a pipe
// whose reader has gone, a terminal that stops reading for a while or for good, pastes from a
// clipboard program that never finishes (under a process limit too), standard descriptors
// closed at exec, and a stop while output is stopped. Whatever happens, the run ends as it would
// otherwise and the terminal is given back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/forked_run.h"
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
using test::endedAndGaveBack;
using test::kColumns;
using test::kRows;
using test::OutputFlow;
using test::PtyOptions;
using test::PtySession;
using test::quietOptions;
using test::startShown;
using test::TempDir;
using test::VtermScreen;
using test::waitForField;
using test::waitForRawMode;
using test::waitForScreen;

constexpr std::string_view kEnd = test::kEndSequences;

// How a run is ended, and the status it must end with.
struct Ending {
    const char* name;
    std::string keys;  // typed, when not empty
    int signal;        // sent, when keys is empty
    int status;
};

const Ending kEndings[] = {
    {"q", "q", 0, 0},
    {"ctrl+c", "\x03", 0, 0},
    {"SIGTERM", "", SIGTERM, 0},
    {"SIGINT", "", SIGINT, 1},
};

void end(PtySession& session, const Ending& ending) {
    if (!ending.keys.empty()) {
        session.write(ending.keys);
    } else {
        session.signal(ending.signal);
    }
}

// searchbox | head -c1: once the reader of standard output has gone, every write fails, and
// every way of ending still ends as it would, with the terminal given back.
TEST(AdverseConditions, AReaderOfStandardOutputThatHasGoneEndsNothing) {
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        PtyOptions options = quietOptions();
        options.stdoutToPipe = true;
        auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
        ASSERT_TRUE(session);
        char first = 0;
        ASSERT_EQ(::read(session->stdoutPipe(), &first, 1), 1);
        session->closeStdoutPipe();
        ASSERT_TRUE(waitForRawMode(*session));
        end(*session, ending);
        // Standard output is the pipe: the terminal sees none of the end.
        EXPECT_TRUE(endedAndGaveBack(*session, {.code = ending.status, .afterEnd = std::nullopt}));
    }
}

// Output held back while the window changes size and keys are typed: once the terminal reads
// again, every write comes out whole (signals land in the middle of writes meanwhile), so the
// screen is exactly the box with the text, and the end's sequences follow complete.
TEST(AdverseConditions, WritesHeldBackComeOutWhole) {
    const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD";
    VtermScreen expected(kColumns, kRows);
    {
        // The same keys in a terminal that always reads.
        auto plain = startShown(quietOptions(), expected);
        ASSERT_TRUE(plain);
        plain->write(typed);
        ASSERT_TRUE(waitForField(*plain, expected, "> " + typed));
        plain->write("q");
        EXPECT_TRUE(endedAndGaveBack(*plain));
    }
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(quietOptions(), screen);
    ASSERT_TRUE(session);
    OutputFlow flow(*session);
    ASSERT_TRUE(flow.ok());
    flow.stop();
    for (int i = 0; i < 30; ++i) {
        session->resize(60 + i, 20 + i % 5);
        session->write(std::string(1, static_cast<char>('A' + i % 26)));  // never a lone q
        std::this_thread::sleep_for(5ms);
    }
    session->resize(kColumns, kRows);
    flow.resume();
    // The frame the writer held when output stopped comes out first and may already show all the
    // text in a box laid out for an earlier width; the last size's frame follows it.
    const auto boxRowsMatch = [&](const VtermScreen& s) {
        for (int row : {0, 1, 2})
            if (s.rowText(row) != expected.rowText(row)) return false;
        return true;
    };
    EXPECT_TRUE(waitForScreen(*session, screen, boxRowsMatch));
    for (int row : {0, 1, 2})
        EXPECT_EQ(screen.rowText(row), expected.rowText(row)) << "row " << row;
    const std::size_t before = session->output().size();
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
    EXPECT_NE(session->output().find(kEnd, before), std::string::npos);
}

// A terminal that stops reading for good (a stuck ssh session, a paused pane): every way of
// ending still ends, within about a second, with the attributes set back and the usual status.
TEST(AdverseConditions, ATerminalThatStopsReadingStillEnds) {
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        VtermScreen screen(kColumns, kRows);
        auto session = startShown(quietOptions(), screen);
        ASSERT_TRUE(session);
        session->write("stuck");
        ASSERT_TRUE(waitForField(*session, screen, "> stuck"));
        OutputFlow flow(*session);
        ASSERT_TRUE(flow.ok());
        flow.stop();
        // A paint of every row that the terminal cannot take.
        session->resize(100, 30);
        const auto start = Clock::now();
        end(*session, ending);
        session->waitExit();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        std::printf("%s: ended %lld ms after the request\n", ending.name,
                    static_cast<long long>(took.count()));
        // The end's sequences may never have been taken: only the status and the attributes count.
        EXPECT_TRUE(endedAndGaveBack(*session, {.code = ending.status, .afterEnd = std::nullopt}));
    }
}

// Waits, reading nothing, until the session's child has ended; false when it still runs after
// the patience.
bool endedUnread(PtySession& session, std::chrono::milliseconds patience = PtySession::kPatience) {
    const auto deadline = Clock::now() + patience;
    while (session.running()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A terminal that has stopped reading with paints piled up in it (a paused pane, a stuck ssh
// session): q ends the run within its patience, and when the terminal reads again the end's
// sequences come out last and whole. The paints it had not sent are dropped, not the end.
TEST(AdverseConditions, TheEndIsNotLostBehindPaintsATerminalHasNotRead) {
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(quietOptions(), screen);
    ASSERT_TRUE(session);
    // Read no more from here: each key typed or rubbed out paints the field's row, until the
    // terminal is full and a writer waits on it (as the blink alone does in half a minute).
    for (int i = 0; i < 400; ++i) {
        session->write(i % 2 == 0 ? "a" : "\x7f");
        std::this_thread::sleep_for(12ms);
    }
    session->write("q");
    const auto start = Clock::now();
    ASSERT_TRUE(endedUnread(*session)) << "still running 10 s after q";
    // The end's patience is a second; a write that waits for the terminal would blow this.
    EXPECT_LT(Clock::now() - start, 5s);
    session->readFor(500ms);
    EXPECT_TRUE(endedAndGaveBack(*session));
}

// Output stopped (tcflow TCOOFF) with a paint waiting, then SIGTSTP: the give-back of the stop
// waits no longer than the end's, so each signal that ends the run is answered while the output
// stays stopped, and the attributes are set back. No stop happens here (the process group is
// an orphan's), so the run would take the terminal again if nothing ended it.
TEST(AdverseConditions, WithOutputStoppedAStopStillLetsEveryEndingSignalThrough) {
    struct Case {
        const char* name;
        int signal;
        test::ExpectedEnd end;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, {.code = 0, .afterEnd = std::nullopt}},
        {"SIGINT", SIGINT, {.code = 1, .afterEnd = std::nullopt}},
        {"SIGHUP", SIGHUP, {.signals = {SIGHUP}, .afterEnd = std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VtermScreen screen(kColumns, kRows);
        auto session = startShown(quietOptions(), screen);
        ASSERT_TRUE(session);
        OutputFlow flow(*session);
        ASSERT_TRUE(flow.ok());
        ASSERT_TRUE(flow.stop());
        // A paint of every row that the terminal cannot take.
        session->resize(100, 30);
        std::this_thread::sleep_for(100ms);
        session->signal(SIGTSTP);
        std::this_thread::sleep_for(200ms);
        session->signal(c.signal);
        ASSERT_TRUE(endedUnread(*session)) << "still running 10 s after " << c.name;
        EXPECT_TRUE(endedAndGaveBack(*session, c.end));
    }
}

// A clipboard program that never finishes: it notes that it started and waits until the program
// that started it has gone.
fs::path hangingClipboard(const TempDir& bin) {
    bin.openToAll();  // the process-limit case runs the program as an ordinary user
    const fs::path xclip = bin.path() / "xclip";
    std::ofstream(xclip) << "#!/bin/sh\n"
                            "touch \"" +
                                (bin.path() / "started").string() +
                                ".$$\"\n"
                                "while kill -0 $PPID 2>/dev/null; do sleep 0.05; done\n";
    ::chmod(xclip.c_str(), 0755);
    return xclip;
}

int countStarted(const TempDir& bin) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(bin.path()))
        if (entry.path().filename().string().starts_with("started.")) ++count;
    return count;
}

int threadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    return -1;
}

void pasteUntilStuck(const PtyOptions& options, const TempDir& bin,
                     const std::vector<std::string>& argv = {SEARCHBOX_BINARY}) {
    VtermScreen screen(kColumns, kRows);
    const auto shown = startShown(options, screen, argv);
    ASSERT_TRUE(shown);
    PtySession& session = *shown;
    session.write(std::string(200, '\x16'));  // ctrl+v, 200 times
    session.write("x");
    // Keys still work while every paste hangs.
    ASSERT_TRUE(waitForField(session, screen, "> x"));
    const auto deadline = Clock::now() + PtySession::kPatience;
    while (countStarted(bin) < 4 && Clock::now() < deadline) session.readFor(20ms);
    session.readFor(300ms);  // time for more to start, if they would
    EXPECT_LE(countStarted(bin), 4) << "clipboard programs started at once";
    EXPECT_LE(threadsOf(session.pid()), 12);
    session.write("q");
    EXPECT_TRUE(endedAndGaveBack(session));
}

// 200 pastes from a clipboard program that hangs hold a handful of threads and processes, and
// the program ends on q as ever.
TEST(AdverseConditions, PastesThatNeverFinishPileNothingUp) {
    TempDir bin;
    hangingClipboard(bin);
    PtyOptions options = quietOptions({"PATH=" + bin.path().string() + ":/usr/bin:/bin"});
    pasteUntilStuck(options, bin);
}

// The same as an ordinary user with a limit of 60 processes, where each thread counts.
TEST(AdverseConditions, PastesThatNeverFinishStayWithinAProcessLimit) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as an ordinary user";
    TempDir bin;
    hangingClipboard(bin);
    PtyOptions options = quietOptions({"PATH=" + bin.path().string() + ":/usr/bin:/bin"});
    pasteUntilStuck(options, bin,
                    {"/usr/bin/prlimit", "--nproc=60", "/usr/bin/setpriv", "--reuid=65534",
                     "--regid=65534", "--clear-groups", SEARCHBOX_BINARY});
}

std::string linkOf(pid_t pid, int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error)
        .string();
}

// Standard descriptors closed at exec are on /dev/null while the program runs, so nothing it
// opens takes their place (the painter would paint into whatever did); q ends it as ever.
TEST(AdverseConditions, StandardDescriptorsClosedAtExecAreOpenedOnDevNull) {
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE(::testing::PrintToString(closed));
        PtyOptions options = quietOptions();
        options.closedAtExec = closed;
        auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
        ASSERT_TRUE(session);
        ASSERT_TRUE(waitForRawMode(*session));
        for (int fd : closed) EXPECT_EQ(linkOf(session->pid(), fd), "/dev/null") << "fd " << fd;
        session->write("q");
        // With standard output closed the end's sequences go to /dev/null.
        EXPECT_TRUE(endedAndGaveBack(*session, {.afterEnd = std::nullopt}));
    }
}

}  // namespace
}  // namespace searchbox

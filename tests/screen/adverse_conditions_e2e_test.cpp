// The program under conditions a user or a careless parent creates: standard output a pipe
// whose reader has gone, a terminal that stops reading for a while or for good, pastes from a
// clipboard program that never finishes (under a process limit too), and standard descriptors
// closed at exec. Whatever happens, the run ends as it would otherwise and the terminal is given
// back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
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

namespace sb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ExitStatus;
using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::PtyOptions;
using test::PtySession;
using test::TempDir;
using test::VtermScreen;
using test::waitForScreen;

constexpr std::string_view kEnd = test::kEndSequences;

// A terminal type the background query leaves alone, as under tmux.
PtyOptions quietTerminal() {
    return test::isolatedOptions("tmux-256color");
}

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

bool fieldShows(PtySession& session, VtermScreen& screen, const std::string& text) {
    return waitForScreen(session, screen, [&](const VtermScreen& s) {
        return s.rowText(kFieldRow).find(text) != std::string::npos;
    });
}

// Waits until the program has taken the terminal over (raw mode), when nothing shows on it.
bool waitForRawMode(PtySession& session) {
    const auto deadline = Clock::now() + PtySession::kPatience;
    while (Clock::now() < deadline) {
        const auto attributes = session.attributes();
        if (attributes && test::isRaw(*attributes)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void expectGivenBack(const PtySession& session) {
    const auto now = session.attributes();
    const auto fresh = test::freshTerminalAttributes();
    ASSERT_TRUE(now && fresh);
    EXPECT_TRUE(test::sameAttributes(*now, *fresh)) << "the terminal was not given back";
}

void expectEnded(const std::optional<ExitStatus>& status, int code) {
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_EQ(status->code, code);
}

// searchbox | head -c1: once the reader of standard output has gone, every write fails, and
// every way of ending still ends as it would, with the terminal given back.
TEST(AdverseConditions, AReaderOfStandardOutputThatHasGoneEndsNothing) {
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        PtyOptions options = quietTerminal();
        options.stdoutToPipe = true;
        auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
        ASSERT_TRUE(session);
        char first = 0;
        ASSERT_EQ(::read(session->stdoutPipe(), &first, 1), 1);
        session->closeStdoutPipe();
        ASSERT_TRUE(waitForRawMode(*session));
        end(*session, ending);
        expectEnded(session->waitExit(), ending.status);
        expectGivenBack(*session);
    }
}

// The pseudo-terminal's own side, to stop and restart its output as XOFF and XON would.
class OutputFlow {
  public:
    explicit OutputFlow(const PtySession& session)
        : fd_(::open(::ptsname(session.masterFd()), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~OutputFlow() {
        resume();
        if (fd_ >= 0) ::close(fd_);
    }
    OutputFlow(const OutputFlow&) = delete;
    OutputFlow& operator=(const OutputFlow&) = delete;
    bool ok() const { return fd_ >= 0; }
    void stop() { ::tcflow(fd_, TCOOFF); }
    void resume() { ::tcflow(fd_, TCOON); }

  private:
    int fd_;
};

// Output held back while the window changes size and keys are typed: once the terminal reads
// again, every write comes out whole (signals land in the middle of writes meanwhile), so the
// screen is exactly the box with the text, and the end's sequences follow complete.
TEST(AdverseConditions, WritesHeldBackComeOutWhole) {
    const std::string typed = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD";
    VtermScreen expected(kColumns, kRows);
    {
        // The same keys in a terminal that always reads.
        auto plain = PtySession::spawn({SEARCHBOX_BINARY}, quietTerminal());
        ASSERT_TRUE(plain);
        ASSERT_TRUE(fieldShows(*plain, expected, "> Search"));
        plain->write(typed);
        ASSERT_TRUE(fieldShows(*plain, expected, "> " + typed));
        plain->write("q");
        expectEnded(plain->waitExit(), 0);
    }
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, quietTerminal());
    ASSERT_TRUE(session);
    VtermScreen screen(kColumns, kRows);
    ASSERT_TRUE(fieldShows(*session, screen, "> Search"));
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
    expectEnded(session->waitExit(), 0);
    EXPECT_NE(session->output().find(kEnd, before), std::string::npos);
    expectGivenBack(*session);
}

// A terminal that stops reading for good (a stuck ssh session, a paused pane): every way of
// ending still ends, within about a second, with the attributes set back and the usual status.
TEST(AdverseConditions, ATerminalThatStopsReadingStillEnds) {
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        auto session = PtySession::spawn({SEARCHBOX_BINARY}, quietTerminal());
        ASSERT_TRUE(session);
        VtermScreen screen(kColumns, kRows);
        ASSERT_TRUE(fieldShows(*session, screen, "> Search"));
        session->write("stuck");
        ASSERT_TRUE(fieldShows(*session, screen, "> stuck"));
        OutputFlow flow(*session);
        ASSERT_TRUE(flow.ok());
        flow.stop();
        // A paint of every row that the terminal cannot take.
        session->resize(100, 30);
        const auto start = Clock::now();
        end(*session, ending);
        const auto status = session->waitExit();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        std::printf("%s: ended %lld ms after the request\n", ending.name,
                    static_cast<long long>(took.count()));
        expectEnded(status, ending.status);
        expectGivenBack(*session);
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

void pasteUntilStuck(PtySession& session, const TempDir& bin) {
    VtermScreen screen(kColumns, kRows);
    ASSERT_TRUE(fieldShows(session, screen, "> Search"));
    session.write(std::string(200, '\x16'));  // ctrl+v, 200 times
    session.write("x");
    // Keys still work while every paste hangs.
    ASSERT_TRUE(fieldShows(session, screen, "> x"));
    const auto deadline = Clock::now() + PtySession::kPatience;
    while (countStarted(bin) < 4 && Clock::now() < deadline) session.readFor(20ms);
    session.readFor(300ms);  // time for more to start, if they would
    EXPECT_LE(countStarted(bin), 4) << "clipboard programs started at once";
    EXPECT_LE(threadsOf(session.pid()), 12);
    session.write("q");
    expectEnded(session.waitExit(), 0);
    expectGivenBack(session);
}

// 200 pastes from a clipboard program that hangs hold a handful of threads and processes, and
// the program ends on q as ever.
TEST(AdverseConditions, PastesThatNeverFinishPileNothingUp) {
    TempDir bin;
    hangingClipboard(bin);
    PtyOptions options = quietTerminal();
    options.environment.push_back("PATH=" + bin.path().string() + ":/usr/bin:/bin");
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    ASSERT_TRUE(session);
    pasteUntilStuck(*session, bin);
}

// The same as an ordinary user with a limit of 60 processes, where each thread counts.
TEST(AdverseConditions, PastesThatNeverFinishStayWithinAProcessLimit) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as an ordinary user";
    TempDir bin;
    hangingClipboard(bin);
    PtyOptions options = quietTerminal();
    options.environment.push_back("PATH=" + bin.path().string() + ":/usr/bin:/bin");
    auto session =
        PtySession::spawn({"/usr/bin/prlimit", "--nproc=60", "/usr/bin/setpriv", "--reuid=65534",
                           "--regid=65534", "--clear-groups", SEARCHBOX_BINARY},
                          options);
    ASSERT_TRUE(session);
    pasteUntilStuck(*session, bin);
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
        PtyOptions options = quietTerminal();
        options.closedAtExec = closed;
        auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
        ASSERT_TRUE(session);
        ASSERT_TRUE(waitForRawMode(*session));
        for (int fd : closed) EXPECT_EQ(linkOf(session->pid(), fd), "/dev/null") << "fd " << fd;
        session->write("q");
        expectEnded(session->waitExit(), 0);
        expectGivenBack(*session);
    }
}

}  // namespace
}  // namespace sb

// Ctrl+V in the real program under a pseudo-terminal with fake clipboard programs: a huge
// clipboard pasted in bounded memory, and a run that ends while a paste still waits for its
// program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

// Whether the process still runs; one that has ended but is not yet reaped by whoever adopted it
// does not.
bool processRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
}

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

}  // namespace
}  // namespace searchbox

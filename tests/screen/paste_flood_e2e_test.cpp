// A flood of Ctrl+V typed ahead of a clipboard program that takes its time, into the real program
// under a pseudo-terminal: at most one paste waits behind the one running, so the program starts
// the clipboard program twice whatever the flood, its peak memory stays within a few MiB of what
// it held before, and both pastes arrive once the clipboard answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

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
using test::PtySession;
using test::TempDir;
using test::VtermScreen;
using test::waitForField;

// Sanitizers allocate in their own way and run the program many times slower: their builds
// send a quarter of the flood and check no memory bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SEARCHBOX_PASTE_FLOOD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SEARCHBOX_PASTE_FLOOD_SANITIZED 1
#endif
#endif
#ifdef SEARCHBOX_PASTE_FLOOD_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr std::size_t kCtrlVs = kSanitized ? 50000 : 200000;

// What the flood may add to the peak resident memory, in KiB. A program that queued a paste for
// every Ctrl+V held about 300 bytes each: tens of MiB for this flood.
constexpr long kAddedPeakKiB = 4 * 1024;

constexpr auto kFloodPatience = 240s;

// The lines of a file, 0 while it does not exist.
int linesOf(const fs::path& file) {
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

TEST(PasteFloodEndToEnd, CtrlVTypedAheadOfASlowClipboardStartsItTwiceInFlatMemory) {
    TempDir bin;
    const fs::path starts = bin.path() / "starts";
    const fs::path release = bin.path() / "release";
    // Notes each start, then holds its answer until the test lets it go (or the program that
    // started it is gone, so that it never outlives the test).
    bin.addScript("xclip", "echo $$ >> '" + starts.string() +
                               "'\n"
                               "while [ ! -e '" +
                               release.string() +
                               "' ] && kill -0 $PPID 2>/dev/null; do sleep 0.05; done\n"
                               "printf ab");

    VtermScreen screen(kColumns, kRows);
    auto session =
        test::startShown(test::isolatedOptions("screen-256color",
                                               {"PATH=" + bin.path().string() + ":/usr/bin:/bin"}),
                         screen);
    ASSERT_TRUE(session);
    const std::optional<long> idleKiB = peakResidentKiB(session->pid());
    ASSERT_TRUE(idleKiB);

    // The x after the flood shows once every Ctrl+V before it has been handled.
    const std::string flood = std::string(kCtrlVs, '\x16') + "x";
    std::atomic<bool> written{false};
    std::thread writer([&] {
        session->write(flood);
        written = true;
    });
    const auto deadline = Clock::now() + kFloodPatience;
    while (!written && Clock::now() < deadline) session->readFor(20ms);
    const bool allWritten = written;
    if (!allWritten) session->signal(SIGKILL);  // lets the writer go
    writer.join();
    ASSERT_TRUE(allWritten) << "the flood was not read within the patience";
    ASSERT_TRUE(waitForField(*session, screen, "┃ > x ", kFloodPatience))
        << screen.rowText(kFieldRow);

    const auto started = Clock::now() + PtySession::kPatience;
    while (linesOf(starts) < 2 && Clock::now() < started) session->readFor(20ms);
    // A program that ran a paste for more of the keys would have started more by now.
    session->readFor(500ms);
    EXPECT_EQ(linesOf(starts), 2);

    if (!kSanitized) {
        const std::optional<long> peakKiB = peakResidentKiB(session->pid());
        ASSERT_TRUE(peakKiB);
        EXPECT_LE(*peakKiB - *idleKiB, kAddedPeakKiB)
            << "peak " << *peakKiB << " KiB, " << *idleKiB << " KiB before the flood";
    }

    // Both pastes arrive, at the cursor after the x.
    std::ofstream{release};
    EXPECT_TRUE(waitForField(*session, screen, "┃ > xabab ")) << screen.rowText(kFieldRow);
    EXPECT_EQ(linesOf(starts), 2);

    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

}  // namespace
}  // namespace searchbox

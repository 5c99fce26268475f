// A flood of short keys into the real program under a pseudo-terminal, as a terminal without
// bracketed paste, tmux send-keys or a macro sends it: 4 MiB of "a " unbracketed, one key event a
// word, then keys after it. Every key is handled, in order, the field ends as those keys leave it,
// q quits with status 0, and the program's peak memory stays within a few MiB of what it held
// before the flood: the rest of a flood waits in the terminal, not in the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/screen_wait.h"
#include "support/search_session.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::kValueColumn;
using test::peakResidentKiB;
using test::PtyOptions;
using test::VtermScreen;
using test::waitForScreen;

// Sanitizers allocate in their own way (quarantines, shadow memory) and run the program many
// times slower: their builds take a quarter of the flood and no memory bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SEARCHBOX_FLOOD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SEARCHBOX_FLOOD_SANITIZED 1
#endif
#endif
#ifdef SEARCHBOX_FLOOD_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr std::size_t kFloodBytes = (kSanitized ? 1 : 4) * 1024 * 1024;

// What the flood may add to the peak resident memory, in KiB. Held back, the program keeps a
// bounded number of messages whatever arrives; measured, it adds well under 1 MiB. A program that
// took the whole flood in would hold hundreds of MiB.
constexpr long kAddedPeakKiB = 4 * 1024;

// A debug build handles a few hundred thousand keys a second, and a loaded machine fewer.
constexpr auto kFloodPatience = 240s;

// 256 colours and no background query: screen-256color is skipped by the query.
PtyOptions floodOptions() {
    return test::isolatedOptions("screen-256color");
}

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes);
    while (out.size() + piece.size() <= bytes) out += piece;
    return out;
}

TEST(FloodEndToEnd, FourMebibytesOfShortKeysAreAllHandledInOrderWithinBoundedMemory) {
    VtermScreen screen(kColumns, kRows);
    auto session = test::startShown(floodOptions(), screen);
    ASSERT_TRUE(session);
    const std::optional<long> idleKiB = peakResidentKiB(session->pid());
    ASSERT_TRUE(idleKiB);
    ASSERT_GT(*idleKiB, 0);

    // The words fill the field to its 30 characters and the rest of them change nothing. Then
    // each "x" finds no room or the room its backspace made, and each backspace takes one
    // character: the field ends one character short, and would end otherwise had any key of
    // the tail been lost, merged or moved. Home, last, marks the end of it all on the screen.
    const std::string flood = repeated("a ", kFloodBytes) + repeated("x\x7f", 64 * 1024) + "\x1b[H";
    std::atomic<bool> written{false};
    std::thread writer([&] {
        session->write(flood);
        written = true;
    });
    // The program reads the flood only as fast as it handles it; the output is read meanwhile.
    const auto deadline = Clock::now() + kFloodPatience;
    while (!written && Clock::now() < deadline) session->readFor(20ms);
    const bool allWritten = written;
    if (!allWritten) session->signal(SIGKILL);  // lets the writer go
    writer.join();
    ASSERT_TRUE(allWritten) << "the flood was not read within the patience";

    const std::string value = "a a a a a a a a a a a a a a a";  // 29 characters
    ASSERT_EQ(value.size(), 29u);
    // Home puts the cursor on the first character, and moving it shows it.
    ASSERT_TRUE(waitForScreen(
        *session, screen,
        [](const VtermScreen& s) {
            return s.reverseColumns(kFieldRow) == std::vector<int>{kValueColumn};
        },
        kFloodPatience))
        << screen.rowText(kFieldRow);
    EXPECT_EQ(screen.rowText(kFieldRow),
              std::string(21, ' ') + "┃ > " + value + "  " + " ┃" + std::string(22, ' '));

    if (!kSanitized) {
        const std::optional<long> peakKiB = peakResidentKiB(session->pid());
        ASSERT_TRUE(peakKiB);
        EXPECT_LE(*peakKiB - *idleKiB, kAddedPeakKiB)
            << "peak " << *peakKiB << " KiB, " << *idleKiB << " KiB before the flood";
    }

    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

}  // namespace
}  // namespace searchbox

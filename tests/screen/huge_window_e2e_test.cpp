// The program under a pseudo-terminal whose window is as large as a terminal can report, 65535 x
// 65535 cells, and other windows far past any real one. Each frame once held a space for every
// cell: four GiB a frame, ten GB resident, keys never echoed, and q answered seconds later by a
// failed allocation. Now the box is drawn with its left margins alone and the rest erased: keys
// echo, q ends with status 0, and the peak memory is that of a session at 200 x 60.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

using test::peakResidentKiB;
using test::PtyOptions;
using test::PtySession;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SEARCHBOX_HUGE_WINDOW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SEARCHBOX_HUGE_WINDOW_SANITIZED 1
#endif
#endif
#ifdef SEARCHBOX_HUGE_WINDOW_SANITIZED
constexpr bool kSanitized = true;  // sanitizers keep memory in their own way
#else
constexpr bool kSanitized = false;
#endif

// What a huge window may add to the peak resident memory of an ordinary one, in KiB. Its frames
// are three rows of half the width; one frame filled cell for cell would be four GiB.
constexpr long kAddedPeakKiB = 4 * 1024;

std::string paintEnd(int rows) {
    return "\x1b[" + std::to_string(rows) + ";H";
}

// One session at a window size: started, "abc" typed and echoed, then q.
struct Seen {
    std::optional<long> peakKiB;
    std::string output;  // everything up to the echo of the keys
};

// `filled`: the frame holds the window's rows; otherwise the box's three alone.
Seen typeAndQuit(int columns, int rows, bool filled) {
    PtyOptions options = test::quietOptions();
    options.columns = columns;
    options.rows = rows;
    Seen seen;
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    if (!session) {
        ADD_FAILURE() << "no pseudo-terminal";
        return seen;
    }
    const std::string end = paintEnd(filled ? rows : 3);
    const bool shown =
        session->waitFor(test::kBoxCorner) &&
        session->waitFor(end, PtySession::kPatience, session->output().find(test::kBoxCorner));
    EXPECT_TRUE(shown) << columns << "x" << rows << ": the box never came ("
                       << test::describe(session->waitExit(std::chrono::milliseconds(0)))
                       << "): " << test::lastOf(session->output());
    if (!shown) return seen;
    const std::size_t mark = session->output().size();
    session->write("abc");
    const bool echoed = session->waitFor("> abc", PtySession::kPatience, mark) &&
                        session->waitFor(end, PtySession::kPatience, mark);
    EXPECT_TRUE(echoed) << columns << "x" << rows << ": " << test::lastOf(session->output());
    seen.peakKiB = peakResidentKiB(session->pid());
    seen.output = session->output();
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session)) << columns << "x" << rows;
    return seen;
}

struct WindowCase {
    const char* name;
    int columns, rows;
};

class HugeWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(HugeWindow, KeysEchoAndQQuitsInTheMemoryOfAnOrdinaryWindow) {
    const WindowCase& c = GetParam();
    const Seen ordinary = typeAndQuit(200, 60, true);
    const Seen huge = typeAndQuit(c.columns, c.rows, false);
    ASSERT_TRUE(ordinary.peakKiB && huge.peakKiB);

    // The first paint: the box's rows after their left margins, each row's rest and the rows
    // below erased, and nothing more.
    const std::size_t corner = huge.output.find(test::kBoxCorner);
    ASSERT_NE(corner, std::string::npos);
    const std::size_t left = static_cast<std::size_t>(c.columns - 37) / 2;
    ASSERT_GE(corner, left + 4);
    EXPECT_EQ(huge.output.substr(corner - left - 4, left + 4), "\x1b[H\r" + std::string(left, ' '));
    const std::size_t paintEnds = huge.output.find(paintEnd(3), corner);
    ASSERT_NE(paintEnds, std::string::npos);
    EXPECT_EQ(huge.output.substr(paintEnds - 6, 6), "\x1b[K\x1b[J");
    EXPECT_LT(huge.output.size(), std::size_t{16} * static_cast<std::size_t>(c.columns) + 4096);

    if (!kSanitized) {
        EXPECT_LE(*huge.peakKiB - *ordinary.peakKiB, kAddedPeakKiB)
            << c.name << ": peak " << *huge.peakKiB << " KiB, " << *ordinary.peakKiB
            << " KiB at 200x60";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, HugeWindow,
                         testing::Values(WindowCase{"largest", 65535, 65535},
                                         WindowCase{"square4000", 4000, 4000},
                                         WindowCase{"tall", 200, 65535},
                                         WindowCase{"wide", 65535, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// From the largest window back to an ordinary one, the screen is the box at 80 x 24 with every
// other cell blank, as if the huge window had never been.
TEST(HugeWindowEndToEnd, BackFromTheLargestWindowTheScreenIsAsAt80By24) {
    test::VtermScreen screen(test::kColumns, test::kRows);
    auto session = test::startShown(test::quietOptions(), screen);
    ASSERT_TRUE(session);
    std::size_t mark = session->output().size();
    session->resize(65535, 65535);
    ASSERT_TRUE(session->waitFor(std::string(32749, ' ') + std::string(test::kBoxCorner),
                                 PtySession::kPatience, mark));
    ASSERT_TRUE(session->waitFor(paintEnd(3), PtySession::kPatience, mark));
    mark = session->output().size();
    session->resize(test::kColumns, test::kRows);
    ASSERT_TRUE(session->waitFor(paintEnd(test::kRows), PtySession::kPatience, mark));
    screen.play(session->output());
    EXPECT_EQ(screen.columnOf(0, U'\u250F'), 21);
    EXPECT_EQ(screen.rowText(test::kFieldRow).substr(0, 21), std::string(21, ' '));
    for (int row = 3; row < test::kRows; ++row)
        EXPECT_EQ(screen.rowText(row), std::string(test::kColumns, ' ')) << "row " << row;
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

}  // namespace
}  // namespace searchbox

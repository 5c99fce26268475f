// The answer to the cursor position question among the bytes read after it: the first whole
// report, split over reads or not, and every other byte kept in order as typed.
#include "terminal/runtime/cursor_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace searchbox::runtime {
namespace {

// Table rows pair input bytes with the position and leftover bytes expected, and expectScan checks
// each against a fresh scan fed in two pieces. The two pipe tests call the waiting reader on a
// real descriptor instead, once with a report already written and once with only plain keys. Both
// keep the write end open during the call, so end of input cannot be what ends it.
struct ScanCase {
    const char* name;
    std::string bytes;
    bool found;
    // Compared only when found is true; rows without a report put 0 here and in column.
    std::int64_t row;
    std::int64_t column;
    std::string typed;
};

class ScanTable : public testing::TestWithParam<ScanCase> {};

void expectScan(const ScanCase& c, std::size_t split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    CursorReportScan scan;
    scan.feed(c.bytes.substr(0, split));
    scan.feed(c.bytes.substr(split));
    // A failed assert leaves this helper before the empty position is dereferenced, but the
    // caller's loop still goes on to the next split.
    ASSERT_EQ(scan.position().has_value(), c.found);
    if (c.found) {
        EXPECT_EQ(scan.position()->row, c.row);
        EXPECT_EQ(scan.position()->column, c.column);
    }
    EXPECT_EQ(scan.typed(), c.typed);
}

// Whole, and split at every byte: the same verdict.
TEST_P(ScanTable, FindsTheReportAndKeepsTheRest) {
    const ScanCase& c = GetParam();
    // The bounds include 0 and the full size, where one piece is empty: the 7 bytes of
    // "\x1b[12;1R" give 8 splits.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) expectScan(c, split);
}

INSTANTIATE_TEST_SUITE_P(
    CursorReport, ScanTable,
    testing::Values(
        ScanCase{"AloneIsTheAnswer", "\x1b[12;1R", true, 12, 1, ""},
        ScanCase{"KeysAroundItAreTyped", "ab\x1b[3;40Rcd", true, 3, 40, "abcd"},
        ScanCase{"OtherSequencesAreTyped", "\x1b[A\x1bOP\x1b[24;1R", true, 24, 1, "\x1b[A\x1bOP"},
        ScanCase{"ALoneEscapeIsTyped", "\x1b\x1b[5;5R", true, 5, 5, "\x1b"},
        ScanCase{"OnlyTheFirstReportCounts", "\x1b[1;1R\x1b[2;2R", true, 1, 1, "\x1b[2;2R"},
        ScanCase{"MissingNumbersAreNoReport", "\x1b[;1R\x1b[1;R", false, 0, 0, "\x1b[;1R\x1b[1;R"},
        ScanCase{"TooManyDigitsAreNoReport", "\x1b[1234567;1R", false, 0, 0, "\x1b[1234567;1R"},
        ScanCase{"AnUnfinishedReportIsKept", "x\x1b[12;", false, 0, 0, "x\x1b[12;"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(CursorReport, ReadsTheAnswerAndStopsThere) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string bytes = "k\x1b[7;3R";
    // Seven bytes fit in the pipe's buffer, so writing before anyone reads does not block.
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const CursorAnswer answer = readCursorAnswer(fds[0], std::chrono::seconds(5));
    ASSERT_TRUE(answer.position);
    EXPECT_EQ(answer.position->row, 7);
    EXPECT_EQ(answer.position->column, 3);
    EXPECT_EQ(answer.typed, "k");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(CursorReport, ASilentTerminalGivesNoAnswerAfterThePatience) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "zz", 2), 2);
    // With no report and no end of input, only the 50 ms limit can end this call.
    const CursorAnswer answer = readCursorAnswer(fds[0], std::chrono::milliseconds(50));
    EXPECT_FALSE(answer.position);
    EXPECT_EQ(answer.typed, "zz");
    ::close(fds[1]);
    // End of input ends the wait at once.
    ::close(fds[0]);
}

}  // namespace
}  // namespace searchbox::runtime

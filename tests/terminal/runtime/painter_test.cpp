// Painting as a pure function: the bytes written for a frame given last time's rows, the window
// size and whether a full repaint is due.
#include "terminal/runtime/painter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

struct PaintCase {
    const char* name;
    std::vector<std::string> last;
    std::string frame;
    WindowSizeMsg size;
    bool full;
    std::string bytes;
    std::int64_t originRow = 1;  // an inline run's first row; the height is the rows it holds
};

class PaintTable : public testing::TestWithParam<PaintCase> {};

TEST_P(PaintTable, WritesExactlyTheseBytes) {
    const PaintCase& c = GetParam();
    const Paint paint = paintFrame(c.last, c.frame, c.size, c.full, c.originRow);
    EXPECT_EQ(paint.bytes, c.bytes);
}

// "世" is two cells wide.
INSTANTIATE_TEST_SUITE_P(
    Painter, PaintTable,
    testing::Values(
        PaintCase{"FirstLoadingWithoutSize",
                  {},
                  "loading...",
                  {0, 0},
                  true,
                  "\x1b[H\rloading...\x1b[1;H"},
        PaintCase{"NarrowRowsAreErasedToTheRight",
                  {},
                  "ab\ncd",
                  {5, 4},
                  true,
                  "\x1b[H\rab\x1b[K\r\ncd\x1b[K\x1b[J\x1b[2;H"},
        PaintCase{"RowAtTheWidthHasNoErase",
                  {},
                  "abcde",
                  {5, 4},
                  true,
                  "\x1b[H\rabcde\r\n\x1b[J\x1b[1;H"},
        PaintCase{"UnchangedRowsAreSteppedOver",
                  {"aaa", "bbb", "ccc"},
                  "aaa\nBBB\nccc",
                  {10, 5},
                  false,
                  "\x1b[H\nBBB\x1b[K\r\n\x1b[3;H"},
        PaintCase{"FullRepaintRewritesUnchangedRows",
                  {"aaa", "bbb"},
                  "aaa\nbbb",
                  {10, 5},
                  true,
                  "\x1b[H\raaa\x1b[K\r\nbbb\x1b[K\x1b[J\x1b[2;H"},
        PaintCase{"DoubleWidthAtTheEdgeIsDropped",
                  {},
                  "abcd\xe4\xb8\x96x",
                  {5, 4},
                  true,
                  "\x1b[H\rabcd\x1b[K\x1b[J\x1b[1;H"},
        PaintCase{"EscapesAfterTheCutStay",
                  {},
                  "ab\x1b[31mcd\xe4\xb8\x96xy\x1b[0m",
                  {4, 4},
                  true,
                  "\x1b[H\rab\x1b[31mcd\x1b[0m\r\n\x1b[J\x1b[1;H"},
        PaintCase{"NoCutWithoutKnownWidth",
                  {},
                  "abcdefgh",
                  {0, 4},
                  true,
                  "\x1b[H\rabcdefgh\x1b[J\x1b[1;H"},
        // A full paint follows a resize, after which the rows below the frame may hold
        // anything: a frame shorter than the window erases them.
        PaintCase{"FullPaintOfAShortFrameErasesBelow",
                  {},
                  "ab\ncd",
                  {10, 50},
                  true,
                  "\x1b[H\rab\x1b[K\r\ncd\x1b[K\x1b[J\x1b[2;H"},
        PaintCase{"FullPaintFillingTheWindowHasNothingBelow",
                  {},
                  "ab\ncd",
                  {10, 2},
                  true,
                  "\x1b[H\rab\x1b[K\r\ncd\x1b[K\x1b[2;H"},
        // Below a frame as tall as the last one nothing has changed since that was painted.
        PaintCase{"ShortFrameAfterOneAsTallLeavesBelowAlone",
                  {"a", "b"},
                  "a\nX",
                  {10, 50},
                  false,
                  "\x1b[H\nX\x1b[K\x1b[2;H"},
        PaintCase{"FewerRowsEraseBelow",
                  {"a", "b", "c"},
                  "a\nX",
                  {10, 5},
                  false,
                  "\x1b[H\nX\x1b[K\x1b[J\x1b[2;H"},
        // Erasing below at the start of an unchanged last row would wipe it: step below first.
        PaintCase{"FewerRowsAfterUnchangedLastRow",
                  {"a", "b", "c"},
                  "a\nb",
                  {10, 5},
                  false,
                  "\x1b[H\n\n\x1b[J\x1b[2;H"},
        // The cursor stands on the last cell of a full row: erasing there would take that cell.
        PaintCase{"FewerRowsAfterFullWidthRow",
                  {"a", "b", "c"},
                  "a\nXYZ",
                  {3, 5},
                  false,
                  "\x1b[H\nXYZ\r\n\x1b[J\x1b[2;H"},
        // A window that shrank to the frame's height has no row below to erase.
        PaintCase{"FewerRowsFillingAShrunkWindow",
                  {"a", "b", "c"},
                  "a\nXYZ",
                  {3, 2},
                  true,
                  "\x1b[H\ra\x1b[K\r\nXYZ\x1b[2;H"},
        PaintCase{"TallerThanTheWindowLosesTopRows",
                  {},
                  "1\n2\n3\n4",
                  {10, 2},
                  true,
                  "\x1b[H\r3\x1b[K\r\n4\x1b[K\x1b[2;H"},
        PaintCase{"EmptyFrameIsOneEmptyRow", {"x"}, "", {0, 0}, false, "\x1b[H\r\x1b[1;H"},
        // Inline: everything relative to the first row, never above it.
        PaintCase{"InlineStartsAndEndsRelativeToItsFirstRow",
                  {},
                  "ab\ncd",
                  {5, 2},
                  true,
                  "\x1b[7;1H\rab\x1b[K\r\ncd\x1b[K\x1b[8;H",
                  7},
        PaintCase{"InlineStepsOverUnchangedRowsFromItsFirstRow",
                  {"aaa", "bbb"},
                  "aaa\nBBB",
                  {10, 3},
                  false,
                  "\x1b[20;1H\nBBB\x1b[K\x1b[21;H",
                  20},
        PaintCase{"InlineCutToTheRowsHeldKeepsTheLastRows",
                  {},
                  "1\n2\n3\n4",
                  {10, 2},
                  true,
                  "\x1b[5;1H\r3\x1b[K\r\n4\x1b[K\x1b[6;H",
                  5},
        PaintCase{"InlineShrunkFrameErasesOnlyBelowItsLastRow",
                  {"a", "b", "c"},
                  "a",
                  {10, 3},
                  false,
                  "\x1b[4;1H\n\x1b[J\x1b[4;H",
                  4}),
    [](const testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

TEST(Painter, RemembersTheRowsItKeptBeforeAnyCut) {
    const Paint paint = paintFrame({}, "top\nabcdef\nlow", {3, 2}, true);
    EXPECT_EQ(paint.rows, (std::vector<std::string>{"abcdef", "low"}));
}

// The largest window a terminal reports: a frame of three rows costs three rows, however many
// the window has, and what it leaves out to the right and below is erased.
TEST(Painter, TheLargestWindowCostsOnlyTheFramesRows) {
    const std::string row = std::string(32749, ' ') + "xyz";
    const std::string frame = row + "\n" + row + "\n" + row;
    const Paint paint = paintFrame({}, frame, {65535, 65535}, true);
    EXPECT_EQ(paint.bytes,
              "\x1b[H\r" + row + "\x1b[K\r\n" + row + "\x1b[K\r\n" + row + "\x1b[K\x1b[J\x1b[3;H");
    EXPECT_EQ(paint.rows.size(), 3u);
    // A key then rewrites its own row alone.
    const std::string typed = row + "\n" + row + "a\n" + row;
    EXPECT_EQ(paintFrame(paint.rows, typed, {65535, 65535}, false).bytes,
              "\x1b[H\n" + row + "a\x1b[K\r\n\x1b[3;H");
}

TEST(Painter, SplitsAtEveryLineFeed) {
    EXPECT_EQ(splitRows("a\n\nb\n"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(splitRows(""), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace searchbox::runtime

// The rows of an inline run as a value: where each frame goes, what is scrolled to make room
// (only the rows missing below the window's bottom), the place noted for the give-back, resizes
// and a new start.
#include "terminal/runtime/inline_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace searchbox::runtime {
namespace {

std::string note(int row) {
    return "\x1b[" + std::to_string(row) +
           ";1H\x1b"
           "7";
}
std::string scroll(int bottom, int rows) {
    return "\x1b[" + std::to_string(bottom) + ";1H" +
           std::string(static_cast<std::size_t>(rows), '\n');
}

struct PlaceCase {
    const char* name;
    std::int64_t mostRows;
    std::int64_t firstRow;
    std::int64_t height;
    std::vector<std::int64_t> frames;  // the frames' row counts, placed in turn
    // For the last frame placed:
    std::string prefix;
    std::int64_t origin;
    std::int64_t rows;
};

class PlaceTable : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTable, PlacesTheLastFrameSo) {
    const PlaceCase& c = GetParam();
    InlineArea area(c.mostRows, c.firstRow, c.height);
    InlineArea::Placement placement{};
    for (std::int64_t frame : c.frames) placement = area.place(frame);
    EXPECT_EQ(placement.prefix, c.prefix);
    EXPECT_EQ(placement.originRow, c.origin);
    EXPECT_EQ(placement.rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    InlineArea, PlaceTable,
    testing::Values(
        PlaceCase{"AtTheTopNothingScrolls", 10, 1, 24, {3}, note(1), 1, 3},
        PlaceCase{"RoomBelowNothingScrolls", 10, 20, 24, {5}, note(20), 20, 5},
        PlaceCase{
            "AtTheBottomScrollsTheRowsMissing", 10, 24, 24, {3}, scroll(24, 2) + note(22), 22, 3},
        PlaceCase{"BelowTheWindowScrollsForItsOwnRowToo",
                  10,
                  25,
                  24,
                  {1},
                  scroll(24, 1) + note(24),
                  24,
                  1},
        PlaceCase{"APlacedFrameNeedsNothingMore", 10, 5, 24, {3, 3}, "", 5, 3},
        PlaceCase{"ATallerFrameScrollsOnlyTheNewRows",
                  10,
                  22,
                  24,
                  {3, 5},
                  scroll(24, 2) + note(20),
                  20,
                  5},
        PlaceCase{"AShorterFrameKeepsTheRowsHeld", 10, 5, 24, {6, 2}, "", 5, 6},
        PlaceCase{"CappedAtTheRowsItMayTake", 4, 1, 24, {9}, note(1), 1, 4},
        PlaceCase{"CappedAtTheWindow", 50, 3, 10, {30}, scroll(10, 2) + note(1), 1, 10},
        PlaceCase{"AnEmptyFrameHoldsOneRow", 10, 7, 24, {0}, note(7), 7, 1},
        PlaceCase{"UnknownHeightNeverScrolls", 10, 30, 0, {5}, note(30), 30, 5}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(InlineArea, AResizeKeepsTheRowsInTheWindowAndAsksForAFullPaint) {
    InlineArea area(10, 18, 24);
    EXPECT_FALSE(area.place(5).moved);
    area.resize(20);  // rows 18..22 no longer fit: pulled up to end on the last row
    const InlineArea::Placement placement = area.place(5);
    EXPECT_TRUE(placement.moved);
    EXPECT_EQ(placement.originRow, 16);
    EXPECT_EQ(placement.prefix, note(16));
    EXPECT_FALSE(area.place(5).moved);
    // A window lower than the rows held holds them all it can, from its top row.
    area.resize(3);
    const InlineArea::Placement small = area.place(5);
    EXPECT_EQ(small.originRow, 1);
    EXPECT_EQ(small.rows, 3);
    // Growing again does not move rows that fit.
    area.resize(30);
    EXPECT_EQ(area.place(2).originRow, 1);
}

TEST(InlineArea, ANewStartForgetsTheRowsHeld) {
    InlineArea area(10, 2, 24);
    area.place(8);
    area.restart(20);
    const InlineArea::Placement placement = area.place(2);
    EXPECT_TRUE(placement.moved);
    EXPECT_EQ(placement.originRow, 20);
    EXPECT_EQ(placement.rows, 2);
    EXPECT_EQ(placement.prefix, note(20));
}

TEST(InlineArea, LeavesFromTheNotedPlace) {
    EXPECT_EQ(InlineArea::kClearRows, "\0338\r\x1b[J");
    EXPECT_EQ(InlineArea::leaveFrame(3), "\0338\r\n\n\n");
    EXPECT_EQ(InlineArea::leaveFrame(0), "\0338\r");
}

}  // namespace
}  // namespace searchbox::runtime

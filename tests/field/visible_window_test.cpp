// The visible window: which part of a value too wide for the field is drawn.
#include "searchbox/field/visible_window.h"

#include <gtest/gtest.h>

#include <string>

#include "searchbox/text/utf8.h"

namespace searchbox::field {
namespace {

// Checks how a window, the half-open range of characters to draw, is brought up to date after the
// value or the cursor has changed. Each case gives the previous window, the value, the cursor and
// the width, and names the window expected next. A value that fits is drawn whole; otherwise the
// old window is kept while the cursor is inside it, and is rebuilt by a scan from the cursor when
// it is not. The expected numbers therefore depend on the previous window as much as on the
// cursor.
struct WindowCase {
    const char* what;
    std::string value;
    VisibleWindow before;
    int cursor;
    // In cells, while the window and the cursor count characters. Zero means no width, and the
    // value is drawn whole.
    int width;
    VisibleWindow expected;
    bool eastAsian = false;  // the East Asian width setting of the scans
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.what;
}

class Window : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Window, IsBroughtUpToDate) {
    const WindowCase& c = GetParam();
    // Converted to UTF-32 so that one index is one character, whatever its length in UTF-8.
    const VisibleWindow got =
        updateVisibleWindow(c.before, text::toUtf32(c.value), c.cursor, c.width, c.eastAsian);
    // The two ends are compared one by one, so a failure shows which of them is wrong.
    EXPECT_EQ(got.first, c.expected.first);
    EXPECT_EQ(got.end, c.expected.end);
}

// Each character takes three bytes in UTF-8, so the substr calls below must cut at multiples of 3:
// 45 bytes are 15 characters.
const std::string kSixteenWide = "一二三四五六七八九十百千万亿兆京";
// Six characters of ambiguous East Asian width, one cell each as the whole-value test counts.
const std::string kSixAmbiguous = "±±±±±±";

// The two scans have different limits. Leftwards the sum may not pass the width: "a日本語" at 4 with
// width 5 takes 2 + 2 cells, a third would make 6, so the window is {2, 4}. Rightwards it may
// reach one cell more: "日本語abc" from 0 with width 5 takes 2 + 2 + 2 = 6 and ends at 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Window,
    ::testing::Values(
        WindowCase{"no width draws it whole", kSixteenWide, {3, 5}, 4, 0, {0, 16}},
        WindowCase{"a value that fits is drawn whole", "abc", {2, 2}, 1, 30, {0, 3}},
        WindowCase{"exactly the width fits", std::string(30, 'a'), {0, 0}, 30, 30, {0, 30}},
        WindowCase{"typing the 16th wide character", kSixteenWide, {0, 15}, 16, 30, {1, 16}},
        WindowCase{"home over 16 wide characters", kSixteenWide, {1, 16}, 0, 30, {0, 15}},
        WindowCase{"home reaches one cell beyond the width",
                   "a" + kSixteenWide.substr(0, 45),
                   {1, 16},
                   0,
                   30,
                   {0, 16}},
        WindowCase{"a cursor inside keeps the window", kSixteenWide, {1, 16}, 7, 30, {1, 16}},
        WindowCase{"right past the end ends the window at the cursor",
                   kSixteenWide,
                   {0, 15},
                   15,
                   30,
                   {1, 15}},
        WindowCase{"the end is clamped to a shorter value",
                   kSixteenWide.substr(0, 3 * 15) + "x",
                   {0, 20},
                   5,
                   30,
                   {0, 16}},
        WindowCase{"the left scan stops before a character that overflows",
                   "a日本語",
                   {0, 0},
                   4,
                   5,
                   {2, 4}},
        WindowCase{
            "the left scan stops when the sum reaches the width", "abc日本", {0, 0}, 5, 5, {2, 5}},
        WindowCase{"the left scan never counts position 0", "日本語abc", {0, 0}, 3, 6, {1, 3}},
        WindowCase{
            "the right scan takes one cell more than the width", "日本語abc", {2, 5}, 0, 5, {0, 3}},
        WindowCase{"the right scan drops the character beyond the extra cell",
                   "a日本語",
                   {3, 4},
                   0,
                   5,
                   {0, 3}},
        WindowCase{"a first beyond a shortened value starts at the cursor",
                   "日本語abc",
                   {8, 9},
                   6,
                   5,
                   {6, 6}},
        WindowCase{"the left scan counts ambiguous characters one cell",
                   kSixAmbiguous,
                   {0, 0},
                   6,
                   5,
                   {1, 6}},
        WindowCase{"the left scan counts them two cells under the East Asian setting",
                   kSixAmbiguous,
                   {0, 0},
                   6,
                   5,
                   {4, 6},
                   true},
        WindowCase{"the right scan counts ambiguous characters one cell",
                   kSixAmbiguous,
                   {3, 6},
                   0,
                   5,
                   {0, 6}},
        WindowCase{"the right scan counts them two cells under the East Asian setting",
                   kSixAmbiguous,
                   {3, 6},
                   0,
                   5,
                   {0, 3},
                   true},
        WindowCase{"the whole-value test counts them one cell under either setting",
                   "±±±",
                   {1, 2},
                   1,
                   3,
                   {0, 3},
                   true}));

}  // namespace
}  // namespace searchbox::field

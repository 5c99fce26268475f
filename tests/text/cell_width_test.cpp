// Text cell width: one row per width rule, the ASCII and CSI fast paths against the segment
// walk, the width of code points against that of their UTF-8, and the printable ASCII test.
#include "searchbox/text/cell_width.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "searchbox/text/utf8.h"
#include "text/segments.h"
#include "text/unicode_properties.h"

namespace searchbox::text {
namespace {

// One row of the rule table, used by several tests below. The name also becomes the test's name,
// so two rows must still differ after every character other than a letter or digit has turned into
// an underscore. The view points into a string literal and is built up to its first NUL, so a row
// written this way cannot hold a NUL byte.
struct WidthCase {
    const char* name;
    std::string_view text;
    std::int64_t width;
};

// Widths count what is left visible. A raw 0x9B byte is broken UTF-8 and shows as one replacement
// cell, so with "31m" it gives 1 + 3 = 4, while the encoded U+009B starts a control sequence that
// swallows "31m" and gives 0. Three regional indicators make a pair of width 2 and a single one of
// width 2, so 4. Some literals are split because a hex escape takes every hex digit after it:
// unsplit, "\x9b31m" would read 31 as part of the escape.
const WidthCase kWidthCases[] = {
    {"loading text", "loading...", 10},
    {"thick border top edge", "\u2501", 1},
    {"thick border side", "\u2503", 1},
    {"thick border top-left", "\u250F", 1},
    {"thick border top-right", "\u2513", 1},
    {"thick border bottom-left", "\u2517", 1},
    {"thick border bottom-right", "\u251B", 1},
    {"CJK ideograph", "\u4E2D", 2},
    {"letter with combining acute", "e\u0301", 1},
    {"SGR colour sequence", "\x1b[38;5;205m", 0},
    {"SGR around text", "\x1b[1;31mab\x1b[0m", 2},
    {"thumbs up with skin tone", "\U0001F44D\U0001F3FD", 2},
    {"heavy heart alone", "\u2764", 1},
    {"heavy heart with emoji presentation", "\u2764\uFE0F", 2},
    {"emoji with text presentation", "\U0001F44D\uFE0E", 1},
    {"later presentation selector counts", "\u2764\uFE0F\uFE0E", 1},
    {"flag pair", "\U0001F1EF\U0001F1F5", 2},
    {"three regional indicators", "\U0001F1EF\U0001F1F5\U0001F1EF", 4},
    {"Hangul syllable as L V T jamo", "\u1100\u1161\u11A8", 2},
    {"stray 0x9B byte shows as replacement",
     "\x9b"
     "31m",
     4},
    {"8-bit CSI encoded", "\u009b31m", 0},
    {"OSC ended by BEL", "\x1b]0;title\a", 0},
    {"OSC ended by ST", "\x1b]0;title\x1b\\", 0},
    {"OSC ended by 8-bit ST", "\x1b]0;t\u00eftle\u009c", 0},
    {"DCS string", "\x1bPq#0;2;0;0;0\x1b\\", 0},
    {"APC string not ended by BEL", "\x1b_x\ay\x1b\\z", 1},
    {"lone C1 control", "\u0085", 0},
    {"stray C1 byte shows as replacement", "\x85", 1},
    {"broken character hides nothing",
     "\xe2\x9d"
     "abc",
     5},
    {"C0 controls and DEL", "a\tb\r\n\x7f", 2},
    {"two-em dash", "\u2E3A", 3},
    {"three-em dash", "\u2E3B", 4},
    {"ZWJ family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},
    {"keycap", "#\uFE0F\u20E3", 1},
    {"ambiguous counts one", "\u00B1\u03B1", 2},
    {"fullwidth letter", "\uFF21", 2},
    {"zero-width space", "\u200B", 0},
    {"invalid byte shows as replacement",
     "a\xff"
     "b",
     3},
    {"truncated character at the end", "a\xe4\xb8", 3},
    {"CSI with C0 inside", "\x1b[3\a1m", 0},
    {"ESC then non-ASCII ends the sequence", "\x1b\u4E2D", 2},
    {"CAN cancels a CSI", "\x1b[31\x18m", 1},
    {"unterminated OSC runs to the end", "\x1b]0;abc", 0},
    {"lone ESC", "\x1b", 0},
    {"character set designation", "\x1b(Bx", 1},
    {"spacing mark after ASCII", "a\u0903", 2},
    {"prepend joins the next letter", "\u0600a", 2},
    {"CSI with an intermediate byte", "\x1b[1 qx", 1},
    {"misordered CSI swallowed to its final byte", "\x1b[ 1mx", 1},
    {"CSI with DEL inside",
     "\x1b[3\x7f"
     "1mx",
     1},
    {"combining mark after a CSI", "\x1b[0m\u0301", 0},
    {"unterminated CSI at the end", "ab\x1b[31", 2},
    {"CSI ended by a wide character", "\x1b[3\u4E2D", 2},
};

class TextCellWidthTest : public testing::TestWithParam<WidthCase> {};

// Runs once per table row, and each row is reported as a test of its own.
TEST_P(TextCellWidthTest, MatchesRule) {
    const WidthCase& c = GetParam();
    EXPECT_EQ(textCellWidth(c.text), c.width);
}

INSTANTIATE_TEST_SUITE_P(Rules, TextCellWidthTest, testing::ValuesIn(kWidthCases),
                         [](const testing::TestParamInfo<WidthCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "CJK ideograph" becomes "CJK_ideograph".
                             std::string name;
                             // The cast is needed because isalnum is undefined for negative values
                             // other than EOF, which a signed char can hold.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The reference answer: walks the text segment by segment and adds up the widths, to be compared
// with textCellWidth and its shortcuts.
std::int64_t segmentWidthSum(std::string_view text) {
    std::int64_t sum = 0;
    SegmentIterator it(text);
    // The call to next() is the loop condition, so s is read only after a segment was delivered,
    // and an empty text sums to 0.
    for (Segment s; it.next(s);) sum += s.width;
    return sum;
}

TEST(TextCellWidth, EqualsTheSumOfTheSegmentWidths) {
    for (const WidthCase& c : kWidthCases)
        EXPECT_EQ(textCellWidth(c.text), segmentWidthSum(c.text)) << c.name;
}

// The ASCII fast path reads eight bytes at a time; whatever follows a run of ASCII, at any
// offset from the start, must come out as the segment walk reads it.
TEST(TextCellWidth, AsciiRunsOfEveryLengthBeforeOtherText) {
    const struct {
        std::string_view tail;
        std::int64_t width;
    } tails[] = {{"", 0},        {"\u0301", 0},    {"\u4E2D", 2}, {"\x1b[1m", 0},
                 {"\t", 0},      {"\x7f", 0},      {"\xff", 1},   {"\U0001F1EF\U0001F1F5", 2},
                 {"\u0301x", 1}, {"\x1b]0;t\a", 0}};
    // Lengths 0 to 17 cover no full eight-byte word, one and two, with each possible remainder, so
    // the tail starts at every offset within a word.
    for (std::size_t length = 0; length <= 17; ++length) {
        for (const auto& tail : tails) {
            // The closing "bc" shows that counting resumes properly after the tail. With length 9
            // and the wide ideograph the expected width is 9 + 2 + 2 = 13. A combining mark adds 0
            // whether it joins the last 'a' or, at length 0, stands alone.
            const std::string text = std::string(length, 'a') + std::string(tail.tail) + "bc";
            const auto expected = static_cast<std::int64_t>(length) + tail.width + 2;
            EXPECT_EQ(textCellWidth(text), expected) << length << " + " << tail.tail;
            EXPECT_EQ(segmentWidthSum(text), expected) << length << " + " << tail.tail;
        }
    }
}

TEST(TextCellWidth, OfCodePointsAgreesWithTheirUtf8) {
    for (const WidthCase& c : kWidthCases) {
        const std::u32string codePoints = toUtf32(c.text);
        // Both sides start from the same code points, so rows with broken bytes are compared after
        // their conversion and not against the original bytes.
        EXPECT_EQ(textCellWidth(codePoints), textCellWidth(toUtf8(codePoints))) << c.name;
    }
}

// The test runs on many code points at once: an outsider at every place of a longer text, and
// the values where a wrapped difference could hide one.
TEST(PrintableAscii, HoldsForU0020ToU007EOnly) {
    // The list takes the neighbours of the range, 0x1F and 0x7F, and values beyond Unicode.
    // 0x8000007E would look like '~' to a test that lost the top bit, and 0x1F minus 0x20 wraps to
    // 0xFFFFFFFF, which a signed comparison would take for a small number.
    const char32_t outsiders[] = {0x00,       0x1F,       0x7F,       0x80,
                                  0xE9,       0x4E2D,     0x10FFFF,   0x7FFFFFFF,
                                  0x80000000, 0x8000007E, 0x8000007F, 0xFFFFFFFF};
    // Empty text holds no outsider, so the answer is true.
    EXPECT_TRUE(isPrintableAscii(U""));
    EXPECT_TRUE(isPrintableAscii(U" ~"));
    std::u32string all;
    for (char32_t c = 0x20; c <= 0x7E; ++c) all += c;
    EXPECT_TRUE(isPrintableAscii(all));
    for (const char32_t outsider : outsiders) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::u32string text(40, U'a');
            text[at] = outsider;
            EXPECT_FALSE(isPrintableAscii(text))
                << std::hex << static_cast<std::uint32_t>(outsider) << " at " << std::dec << at;
        }
    }
}

// Offsets are in bytes of UTF-8: 'e' takes one and U+0301 two, so the first cluster ends at 3. The
// end is exclusive, which is why the next segment begins at the same 3.
TEST(TextCellWidth, LetterKeepsItsCombiningMarkInOneCluster) {
    SegmentIterator it("e\u0301x");
    Segment s;
    ASSERT_TRUE(it.next(s));
    EXPECT_EQ(s.kind, Segment::Kind::Cluster);
    EXPECT_EQ(s.end, 3u);
    EXPECT_EQ(s.width, 1);
    ASSERT_TRUE(it.next(s));
    EXPECT_EQ(s.begin, 3u);
    EXPECT_FALSE(it.next(s));
}

// These are widths of code points taken alone, and they cannot simply be added up for a text: a
// regional indicator is 2 here, yet a flag made of two is 2 in the table above, not 4.
TEST(CodePointWidth, FollowsTheRules) {
    EXPECT_EQ(codePointWidth(U'\u0301'), 0);      // Extend
    EXPECT_EQ(codePointWidth(U'\u200D'), 0);      // ZWJ
    EXPECT_EQ(codePointWidth(U'\u0085'), 0);      // Control
    EXPECT_EQ(codePointWidth(U'\U0001F1E6'), 2);  // Regional_Indicator
    EXPECT_EQ(codePointWidth(U'\U0001F600'), 2);  // Extended_Pictographic with presentation
    EXPECT_EQ(codePointWidth(U'\u00A9'), 1);      // Extended_Pictographic without
    EXPECT_EQ(codePointWidth(U'\u2E3A'), 3);
    EXPECT_EQ(codePointWidth(U'\u2E3B'), 4);
    EXPECT_EQ(codePointWidth(U'\u3042'), 2);  // Wide
    EXPECT_EQ(codePointWidth(U'\u00B1'), 1);  // Ambiguous
    EXPECT_EQ(codePointWidth(U'\u0041'), 1);
}

}  // namespace
}  // namespace searchbox::text

// Character cell width under both East Asian width settings, and the White_Space property.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "searchbox/text/char_cell_width.h"
#include "text/unicode_properties.h"

namespace searchbox::text {
namespace {

// One code point with its expected width under each setting. The code point is a plain number, so
// rows can hold surrogates and values above 0x10FFFF.
struct CharCase {
    char32_t codePoint;
    int narrowSetting;  // East Asian width setting off
    int eastAsianSetting;
};

// Rows sit at the edges of the ranges, so a range that is one too short or too long fails. U+FE30
// lies right after U+FE2F and is wide, hence 2 and not 1.
const CharCase kNamedCombiningRanges[] = {
    {0x0300, 0, 0},
    {0x036F, 0, 0},
    {0x0483, 0, 0},
    {0x0489, 0, 0},
    {0x20D0, 0, 0},
    {0x20F0, 0, 0},
    {0x3099, 0, 0},
    {0x309A, 0, 0},
    {0xFE20, 0, 0},
    {0xFE2F, 0, 0},
    {0x1E8D0, 0, 0},
    {0x1E8D6, 0, 0},
    // Just outside them.
    {0x0370, 1, 1},
    {0x0482, 1, 1},
    {0x20F1, 1, 1},
    {0xFE30, 2, 2},
    {0x1E8D7, 1, 1},
};

// Surrogates, noncharacters and values past 0x10FFFF must give 0 like the controls. The printing
// neighbours sit directly beside zero-width ones, such as U+202F after U+202E.
const CharCase kNonPrinting[] = {
    {0x0000, 0, 0},
    {0x001F, 0, 0},
    {0x007F, 0, 0},
    {0x009F, 0, 0},
    {0x00AD, 0, 0},
    {0x070F, 0, 0},
    {0x180B, 0, 0},
    {0x180E, 0, 0},
    {0x200B, 0, 0},
    {0x200F, 0, 0},
    {0x2028, 0, 0},
    {0x202E, 0, 0},
    {0x206A, 0, 0},
    {0x206F, 0, 0},
    {0xD800, 0, 0},
    {0xDFFF, 0, 0},
    {0xFEFF, 0, 0},
    {0xFFF9, 0, 0},
    {0xFFFB, 0, 0},
    {0xFFFE, 0, 0},
    {0xFFFF, 0, 0},
    {0x110000, 0, 0},
    {0xFFFFFFFF, 0, 0},
    // Neighbours that print.
    {0x0020, 1, 1},
    {0x00A0, 1, 1},
    {0x202F, 1, 1},
    {0xFFFC, 1, 1},
};

// Only the ambiguous rows change with the setting, from 1 to 2; the others expect the same width
// twice.
const CharCase kByEastAsianWidth[] = {
    {U'A', 1, 1},      // Narrow
    {U'a', 1, 1},      // Narrow
    {0xFF61, 1, 1},    // Halfwidth
    {0x00A9, 1, 1},    // Neutral
    {0x4E2D, 2, 2},    // Wide
    {0x3042, 2, 2},    // Wide
    {0x1F600, 2, 2},   // Wide emoji
    {0xFF21, 2, 2},    // Fullwidth
    {0x00B1, 1, 2},    // Ambiguous
    {0x03B1, 1, 2},    // Ambiguous
    {0x2501, 1, 2},    // Ambiguous thick border
    {0x10FFFD, 1, 2},  // Ambiguous private use
};

void expectWidths(const CharCase& c) {
    // The cast makes a failure print the code point as a hex number; C++20 deletes the output of
    // char32_t to a narrow stream.
    EXPECT_EQ(charCellWidth(c.codePoint, false), c.narrowSetting)
        << std::hex << static_cast<std::uint32_t>(c.codePoint);
    EXPECT_EQ(charCellWidth(c.codePoint, true), c.eastAsianSetting)
        << std::hex << static_cast<std::uint32_t>(c.codePoint);
}

TEST(CharCellWidth, NamedCombiningRangesAreZero) {
    for (const CharCase& c : kNamedCombiningRanges) expectWidths(c);
}

TEST(CharCellWidth, NonPrintingCodePointsAreZero) {
    for (const CharCase& c : kNonPrinting) expectWidths(c);
}

TEST(CharCellWidth, FollowsEastAsianWidth) {
    for (const CharCase& c : kByEastAsianWidth) expectWidths(c);
}

// The combining list is every code point whose character name holds COMBINING; check it against
// the Unicode character database when it is installed.
TEST(CharCellWidth, EveryCombiningCharacterOfTheDatabaseIsZero) {
    std::ifstream in("/usr/share/unicode/UnicodeData.txt");
    if (!in) GTEST_SKIP() << "UnicodeData.txt is missing (Debian package unicode-data)";
    int combining = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string code, name;
        // Fields are separated by semicolons, the code in hex first and the name second:
        // "0300;COMBINING GRAVE ACCENT;..." gives 0x300 and a name that matches.
        std::getline(fields, code, ';');
        std::getline(fields, name, ';');
        if (name.find("COMBINING") == std::string::npos) continue;
        const auto cp = static_cast<char32_t>(std::stoul(code, nullptr, 16));
        // The East Asian setting is the harder one here: U+0300 is also classed as ambiguous, so
        // it would be 2 if the combining rule did not come first.
        EXPECT_EQ(charCellWidth(cp, true), 0) << name;
        ++combining;
    }
    // Keeps the test from passing on an empty or cut-off file, where the loop would check little
    // or nothing. A lower limit leaves room for databases with more such characters.
    EXPECT_GE(combining, 547);
}

TEST(IsWhiteSpace, IsTheWhiteSpaceProperty) {
    for (char32_t cp : {U' ', U'\t', U'\n', U'\u00A0', U'\u1680', U'\u2003', U'\u2028', U'\u3000'})
        EXPECT_TRUE(isWhiteSpace(cp)) << std::hex << static_cast<std::uint32_t>(cp);
    // Zero width does not mean white space: U+200B, U+180E and U+FEFF are 0 cells wide and still
    // not in the property. The last value is written as a number because no character literal can
    // name a code point past 0x10FFFF.
    for (char32_t cp : {U'a', U'_', U'\u200B', U'\u180E', U'\uFEFF', char32_t{0x110000}})
        EXPECT_FALSE(isWhiteSpace(cp)) << std::hex << static_cast<std::uint32_t>(cp);
}

}  // namespace
}  // namespace searchbox::text

// The generated property tables against ICU itself, for every code point and every property the
// library answers; the code point width is worked out again here from ICU's raw properties.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "searchbox/text/cell_width.h"
#include "searchbox/text/unicode_version.h"
#include "text/unicode_properties.h"

namespace searchbox::text {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

// ICU's Grapheme_Cluster_Break values as the cluster rules see them; the emoji values of older
// Unicode versions fold into Other and Extend.
struct BreakFold {
    int icu;
    GraphemeBreak ours;
};
constexpr BreakFold kBreakFolds[] = {
    {U_GCB_OTHER, GraphemeBreak::Other},
    {U_GCB_CONTROL, GraphemeBreak::Control},
    {U_GCB_CR, GraphemeBreak::CR},
    {U_GCB_EXTEND, GraphemeBreak::Extend},
    {U_GCB_L, GraphemeBreak::L},
    {U_GCB_LF, GraphemeBreak::LF},
    {U_GCB_LV, GraphemeBreak::LV},
    {U_GCB_LVT, GraphemeBreak::LVT},
    {U_GCB_T, GraphemeBreak::T},
    {U_GCB_V, GraphemeBreak::V},
    {U_GCB_SPACING_MARK, GraphemeBreak::SpacingMark},
    {U_GCB_PREPEND, GraphemeBreak::Prepend},
    {U_GCB_REGIONAL_INDICATOR, GraphemeBreak::RegionalIndicator},
    {U_GCB_E_BASE, GraphemeBreak::Other},
    {U_GCB_E_BASE_GAZ, GraphemeBreak::Other},
    {U_GCB_E_MODIFIER, GraphemeBreak::Extend},
    {U_GCB_GLUE_AFTER_ZWJ, GraphemeBreak::Other},
    {U_GCB_ZWJ, GraphemeBreak::ZWJ},
};

struct EastAsianFold {
    int icu;
    EastAsianWidth ours;
};
constexpr EastAsianFold kEastAsianFolds[] = {
    {U_EA_NEUTRAL, EastAsianWidth::Neutral},     {U_EA_AMBIGUOUS, EastAsianWidth::Ambiguous},
    {U_EA_HALFWIDTH, EastAsianWidth::Halfwidth}, {U_EA_FULLWIDTH, EastAsianWidth::Fullwidth},
    {U_EA_NARROW, EastAsianWidth::Narrow},       {U_EA_WIDE, EastAsianWidth::Wide},
};

template <typename Fold, std::size_t N>
bool folds(const Fold (&table)[N], int icu, decltype(Fold::ours)& ours) {
    for (const Fold& f : table)
        if (f.icu == icu) {
            ours = f.ours;
            return true;
        }
    return false;
}

// What the library must answer for one code point, straight from ICU.
struct Expected {
    GraphemeBreak graphemeBreak = GraphemeBreak::Other;
    bool pictographic = false;
    int width = 1;
    EastAsianWidth eastAsianWidth = EastAsianWidth::Neutral;
    bool whiteSpace = false;
};

// A value that ICU adds in a later version has no fold here and fails the comparison, rather
// than passing as Other.
std::optional<Expected> fromIcu(char32_t codePoint) {
    const auto cp = static_cast<UChar32>(codePoint);
    Expected e;
    if (!folds(kBreakFolds, u_getIntPropertyValue(cp, UCHAR_GRAPHEME_CLUSTER_BREAK),
               e.graphemeBreak) ||
        !folds(kEastAsianFolds, u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH),
               e.eastAsianWidth))
        return std::nullopt;
    e.pictographic = u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC);
    e.whiteSpace = u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE);

    // The code point width: nothing for controls, extenders and ZWJ; two for a flag half; an
    // emoji by its default presentation; the two long dashes; otherwise wide East Asian forms.
    switch (e.graphemeBreak) {
        case GraphemeBreak::Control:
        case GraphemeBreak::CR:
        case GraphemeBreak::LF:
        case GraphemeBreak::Extend:
        case GraphemeBreak::ZWJ:
            e.width = 0;
            break;
        case GraphemeBreak::RegionalIndicator:
            e.width = 2;
            break;
        default:
            if (e.pictographic)
                e.width = u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION) ? 2 : 1;
            else if (codePoint == U'\u2E3A')
                e.width = 3;
            else if (codePoint == U'\u2E3B')
                e.width = 4;
            else
                e.width = e.eastAsianWidth == EastAsianWidth::Wide ||
                                  e.eastAsianWidth == EastAsianWidth::Fullwidth
                              ? 2
                              : 1;
    }
    return e;
}

std::string at(char32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X ", static_cast<unsigned>(codePoint));
    return text;
}

// Compares every answer for one code point; the mismatches are collected, not asserted one by
// one, so that a broken table reports a readable handful instead of a million failures.
void compare(char32_t codePoint, const Expected& e, std::vector<std::string>& mismatches) {
    const CodePointProperties props = codePointProperties(codePoint);
    auto check = [&](const char* what, int ours, int icu) {
        if (ours != icu)
            mismatches.push_back(at(codePoint) + what + ": tables " + std::to_string(ours) +
                                 ", ICU " + std::to_string(icu));
    };
    check("Grapheme_Cluster_Break", static_cast<int>(props.graphemeBreak()),
          static_cast<int>(e.graphemeBreak));
    check("Extended_Pictographic", props.extendedPictographic(), e.pictographic);
    check("width", props.width(), e.width);
    check("codePointWidth", codePointWidth(codePoint), e.width);
    check("East_Asian_Width", static_cast<int>(eastAsianWidthOf(codePoint)),
          static_cast<int>(e.eastAsianWidth));
    check("White_Space", isWhiteSpace(codePoint), e.whiteSpace);
}

std::string firstOf(const std::vector<std::string>& mismatches) {
    std::string text;
    for (std::size_t i = 0; i < mismatches.size() && i < 20; ++i) text += mismatches[i] + "\n";
    return text;
}

TEST(UnicodeTables, EveryCodePointAnswersAsIcu) {
    std::vector<std::string> mismatches;
    for (char32_t cp = 0; cp <= kLastCodePoint; ++cp) {
        const std::optional<Expected> expected = fromIcu(cp);
        if (expected)
            compare(cp, *expected, mismatches);
        else
            mismatches.push_back(at(cp) + "has an ICU value that this test does not fold");
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, the first:\n"
                                    << firstOf(mismatches);
}

TEST(UnicodeTables, BeyondUnicodeReadsAsUnassigned) {
    std::vector<std::string> mismatches;
    for (char32_t cp : {char32_t{0x110000}, char32_t{0x110001}, char32_t{0x1FFFFF},
                        char32_t{0x200000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}})
        compare(cp, Expected{}, mismatches);
    EXPECT_TRUE(mismatches.empty()) << firstOf(mismatches);
}

// The version the library states is that of the ICU its tables came from; the characters new
// since Unicode 15.0 are wide where that ICU knows them (as newer terminals draw them) and narrow
// unassigned code points where it does not, so that nothing fixes their widths but the data.
TEST(UnicodeTables, StateTheVersionOfTheirIcuAndItsNewerCharacters) {
    UVersionInfo icuUnicode;
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_getUnicodeVersion(icuUnicode);
    u_versionToString(icuUnicode, text);
    EXPECT_EQ(unicodeVersion(), text);

    struct Row {
        const char* utf8;
        char32_t codePoint;
    } rows[] = {
        {"\u2FFC", U'\u2FFC'},          // IDEOGRAPHIC DESCRIPTION CHARACTER SURROUND FROM RIGHT
        {"\u31E4", U'\u31E4'},          // CJK STROKE HXXG
        {"\U0001FAE9", U'\U0001FAE9'},  // FACE WITH BAGS UNDER EYES
    };
    for (const Row& row : rows) {
        UVersionInfo age;
        u_charAge(static_cast<UChar32>(row.codePoint), age);
        const bool assigned = age[0] != 0;
        EXPECT_EQ(textCellWidth(row.utf8), assigned ? 2 : 1)
            << at(row.codePoint) << "in Unicode " << unicodeVersion();
    }
}

}  // namespace
}  // namespace searchbox::text

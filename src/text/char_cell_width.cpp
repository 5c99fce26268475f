#include "searchbox/text/char_cell_width.h"

#include <algorithm>
#include <iterator>

#include "text/unicode_properties.h"

namespace searchbox::text {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Code points that print nothing: C0 and C1 controls with DEL, soft hyphen, format and
// separator controls, surrogates, the byte order mark, interlinear annotation controls and the
// two non-characters at the end of the Basic Multilingual Plane.
constexpr Range kNonPrinting[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x070F, 0x070F},
    {0x180B, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x206A, 0x206F},
    {0xD800, 0xDFFF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF},
};

// Combining marks: every code point whose character name in UnicodeData.txt of Unicode 15.0
// contains the word COMBINING, with neighbours merged into ranges (547 code points, 47 ranges).
// Kept as a fixed list so that the field's scans do not move with the ICU version.
constexpr Range kCombining[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x07EB, 0x07F3},   {0x0C00, 0x0C00},
    {0x0C04, 0x0C04},   {0x0CF3, 0x0CF3},   {0x0D00, 0x0D00},   {0x135D, 0x135F},
    {0x1A7F, 0x1A7F},   {0x1AB0, 0x1ACE},   {0x1B6B, 0x1B73},   {0x1DC0, 0x1DFF},
    {0x20D0, 0x20F0},   {0x2CEF, 0x2CF1},   {0x2DE0, 0x2DFF},   {0x3099, 0x309A},
    {0xA66F, 0xA672},   {0xA674, 0xA67D},   {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},
    {0xA8E0, 0xA8F1},   {0xFE20, 0xFE2F},   {0x101FD, 0x101FD}, {0x10376, 0x1037A},
    {0x10EAB, 0x10EAC}, {0x10F46, 0x10F50}, {0x10F82, 0x10F85}, {0x11300, 0x11300},
    {0x1133B, 0x1133B}, {0x11366, 0x1136C}, {0x11370, 0x11374}, {0x16AF0, 0x16AF4},
    {0x1CF00, 0x1CF2D}, {0x1CF30, 0x1CF41}, {0x1D165, 0x1D169}, {0x1D16D, 0x1D172},
    {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244},
    {0x1E000, 0x1E006}, {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024},
    {0x1E026, 0x1E02A}, {0x1E08F, 0x1E08F}, {0x1E8D0, 0x1E8D6},
};

static_assert(std::size(kCombining) == 47);

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t cp) {
    const Range* it =
        std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                         [](char32_t value, const Range& r) { return value < r.first; });
    return it != std::begin(ranges) && cp <= (it - 1)->last;
}

}  // namespace

int charCellWidth(char32_t codePoint, bool eastAsian) {
    if (codePoint > 0x10FFFF || inRanges(kNonPrinting, codePoint) ||
        inRanges(kCombining, codePoint))
        return 0;
    switch (eastAsianWidthOf(codePoint)) {
        case EastAsianWidth::Narrow:
            return 1;
        case EastAsianWidth::Wide:
        case EastAsianWidth::Fullwidth:
            return 2;
        case EastAsianWidth::Ambiguous:
            return eastAsian ? 2 : 1;
        default:
            return 1;
    }
}

}  // namespace searchbox::text

#include "text/unicode_properties.h"

#include <unicode/uchar.h>

#include <atomic>
#include <cstddef>

#include "text/cell_width.h"

namespace sb::text {
namespace {

GraphemeBreak graphemeBreakOf(UChar32 cp) {
    switch (u_getIntPropertyValue(cp, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_CONTROL:
            return GraphemeBreak::Control;
        case U_GCB_CR:
            return GraphemeBreak::CR;
        case U_GCB_LF:
            return GraphemeBreak::LF;
        case U_GCB_EXTEND:
        case U_GCB_E_MODIFIER:
            return GraphemeBreak::Extend;
        case U_GCB_ZWJ:
            return GraphemeBreak::ZWJ;
        case U_GCB_REGIONAL_INDICATOR:
            return GraphemeBreak::RegionalIndicator;
        case U_GCB_PREPEND:
            return GraphemeBreak::Prepend;
        case U_GCB_SPACING_MARK:
            return GraphemeBreak::SpacingMark;
        case U_GCB_L:
            return GraphemeBreak::L;
        case U_GCB_V:
            return GraphemeBreak::V;
        case U_GCB_T:
            return GraphemeBreak::T;
        case U_GCB_LV:
            return GraphemeBreak::LV;
        case U_GCB_LVT:
            return GraphemeBreak::LVT;
        default:
            return GraphemeBreak::Other;
    }
}

int widthOf(char32_t codePoint, GraphemeBreak graphemeBreak, bool pictographic) {
    switch (graphemeBreak) {
        case GraphemeBreak::Control:
        case GraphemeBreak::CR:
        case GraphemeBreak::LF:
        case GraphemeBreak::Extend:
        case GraphemeBreak::ZWJ:
            return 0;
        case GraphemeBreak::RegionalIndicator:
            return 2;
        default:
            break;
    }
    if (pictographic)
        return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_EMOJI_PRESENTATION) ? 2
                                                                                              : 1;
    if (codePoint == U'\u2E3A') return 3;  // TWO-EM DASH
    if (codePoint == U'\u2E3B') return 4;  // THREE-EM DASH
    const EastAsianWidth eaw = eastAsianWidthOf(codePoint);
    return (eaw == EastAsianWidth::Wide || eaw == EastAsianWidth::Fullwidth) ? 2 : 1;
}

CodePointProperties lookUp(char32_t codePoint) {
    const auto cp = static_cast<UChar32>(codePoint);
    const GraphemeBreak graphemeBreak = graphemeBreakOf(cp);
    const bool pictographic = u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC);
    return {graphemeBreak, pictographic, widthOf(codePoint, graphemeBreak, pictographic)};
}

// ICU answers each property through its own lookup, several per code point; a text walk asks
// for the same few code points over and over. So the answers for the first three planes (every
// script, the emoji and the common ideographs) are kept once found, packed in a byte: the break
// value, the pictographic flag and the width. 0 means not yet looked up; no code point packs to
// 0, since the only width-0 break values are not Other. The bytes are atomics so that threads
// may fill the cache side by side; they always write the same value. Measured by
// bench/cell_width_bench.cpp.
constexpr char32_t kCachedCodePoints = 0x30000;
std::atomic<std::uint8_t> cache[kCachedCodePoints];

}  // namespace

CodePointProperties codePointProperties(char32_t codePoint) {
    if (codePoint >= kCachedCodePoints)
        return codePoint > 0x10FFFF ? CodePointProperties{} : lookUp(codePoint);
    std::atomic<std::uint8_t>& slot = cache[codePoint];
    std::uint8_t packed = slot.load(std::memory_order_relaxed);
    if (packed == 0) {
        packed = lookUp(codePoint).packed();
        slot.store(packed, std::memory_order_relaxed);
    }
    return CodePointProperties::fromPacked(packed);
}

EastAsianWidth eastAsianWidthOf(char32_t codePoint) {
    if (codePoint > 0x10FFFF) return EastAsianWidth::Neutral;
    switch (u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_AMBIGUOUS:
            return EastAsianWidth::Ambiguous;
        case U_EA_HALFWIDTH:
            return EastAsianWidth::Halfwidth;
        case U_EA_FULLWIDTH:
            return EastAsianWidth::Fullwidth;
        case U_EA_NARROW:
            return EastAsianWidth::Narrow;
        case U_EA_WIDE:
            return EastAsianWidth::Wide;
        default:
            return EastAsianWidth::Neutral;
    }
}

bool isWhiteSpace(char32_t codePoint) {
    return codePoint <= 0x10FFFF &&
           u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

int codePointWidth(char32_t codePoint) {
    return codePointProperties(codePoint).width();
}

}  // namespace sb::text

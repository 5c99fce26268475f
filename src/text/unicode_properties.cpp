#include "text/unicode_properties.h"

#include <unicode/uchar.h>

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

}  // namespace

CodePointProperties codePointProperties(char32_t codePoint) {
    CodePointProperties props;
    if (codePoint > 0x10FFFF) return props;
    const auto cp = static_cast<UChar32>(codePoint);
    props.graphemeBreak = graphemeBreakOf(cp);
    props.extendedPictographic = u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC);
    switch (props.graphemeBreak) {
        case GraphemeBreak::Control:
        case GraphemeBreak::CR:
        case GraphemeBreak::LF:
        case GraphemeBreak::Extend:
        case GraphemeBreak::ZWJ:
            props.width = 0;
            return props;
        case GraphemeBreak::RegionalIndicator:
            props.width = 2;
            return props;
        default:
            break;
    }
    if (props.extendedPictographic) {
        props.width = u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION) ? 2 : 1;
    } else if (codePoint == U'\u2E3A') {  // TWO-EM DASH
        props.width = 3;
    } else if (codePoint == U'\u2E3B') {  // THREE-EM DASH
        props.width = 4;
    } else {
        const EastAsianWidth eaw = eastAsianWidthOf(codePoint);
        props.width = (eaw == EastAsianWidth::Wide || eaw == EastAsianWidth::Fullwidth) ? 2 : 1;
    }
    return props;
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
    return codePointProperties(codePoint).width;
}

}  // namespace sb::text

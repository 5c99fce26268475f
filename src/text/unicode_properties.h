// The Unicode properties that the cell widths and the cluster rules read, taken from ICU's
// property data. The only place besides the East Asian width lookup that asks ICU; no I/O.
#pragma once

#include <cstdint>

namespace sb::text {

// Grapheme_Cluster_Break values as the cluster rules use them. The emoji values of older Unicode
// versions (E_Base, E_Modifier, Glue_After_Zwj) fold into Other and Extend.
enum class GraphemeBreak : std::uint8_t {
    Other,
    Control,
    CR,
    LF,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
};

struct CodePointProperties {
    GraphemeBreak graphemeBreak = GraphemeBreak::Other;
    bool extendedPictographic = false;
    std::uint8_t width = 1;  // the code point width inside a cluster, 0 to 4
};

// Properties of one code point; values above U+10FFFF read as unassigned.
CodePointProperties codePointProperties(char32_t codePoint);

enum class EastAsianWidth : std::uint8_t { Neutral, Ambiguous, Halfwidth, Fullwidth, Narrow, Wide };

EastAsianWidth eastAsianWidthOf(char32_t codePoint);

}  // namespace sb::text

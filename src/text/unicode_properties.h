// The Unicode properties that the cell widths and the cluster rules read, looked up in tables
// that the build generates from ICU's property data (ICU is not linked at run time); no I/O.
#pragma once

#include <cstdint>

namespace searchbox::text {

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

// Packed in one byte (break value, pictographic flag, width), so that it travels in a register.
class CodePointProperties {
  public:
    constexpr CodePointProperties() = default;
    constexpr CodePointProperties(GraphemeBreak graphemeBreak, bool extendedPictographic, int width)
        : packed_(static_cast<std::uint8_t>(static_cast<unsigned>(graphemeBreak) << 4 |
                                            (extendedPictographic ? 0x8u : 0u) |
                                            static_cast<unsigned>(width))) {}

    constexpr GraphemeBreak graphemeBreak() const {
        return static_cast<GraphemeBreak>(packed_ >> 4);
    }
    constexpr bool extendedPictographic() const { return (packed_ & 0x8) != 0; }
    // The code point width inside a cluster, 0 to 4.
    constexpr int width() const { return packed_ & 0x7; }

    constexpr std::uint8_t packed() const { return packed_; }
    static constexpr CodePointProperties fromPacked(std::uint8_t packed) {
        CodePointProperties props;
        props.packed_ = packed;
        return props;
    }

  private:
    std::uint8_t packed_ = 1;  // Other, not pictographic, width 1
};

// Properties of one code point; values above U+10FFFF read as unassigned.
CodePointProperties codePointProperties(char32_t codePoint);

enum class EastAsianWidth : std::uint8_t { Neutral, Ambiguous, Halfwidth, Fullwidth, Narrow, Wide };

EastAsianWidth eastAsianWidthOf(char32_t codePoint);

// Width of one code point inside a cluster (ambiguous width counts 1).
int codePointWidth(char32_t codePoint);

// The White_Space property (word boundaries of the search field).
bool isWhiteSpace(char32_t codePoint);

}  // namespace searchbox::text

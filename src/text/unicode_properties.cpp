#include "text/unicode_properties.h"

#include "text/unicode_tables.h"

namespace searchbox::text {
namespace {

// What code points beyond U+10FFFF read as: unassigned, not pictographic, width 1.
constexpr unicode_tables::Record kBeyondUnicode{CodePointProperties{}, EastAsianWidth::Neutral,
                                                false};

// Three dependent loads and the record; the tables are about 14 KiB, so a text walk keeps the
// blocks it needs in the cache. Measured by bench/text/cell_width_bench.cpp.
const unicode_tables::Record& recordOf(char32_t codePoint) {
    using namespace unicode_tables;
    if (codePoint >= kCodePoints) return kBeyondUnicode;
    constexpr char32_t kMiddleMask = (char32_t{1} << kMiddleBits) - 1;
    constexpr char32_t kLeafMask = (char32_t{1} << kLeafBits) - 1;
    const unsigned middleBlock = top[codePoint >> (kLeafBits + kMiddleBits)];
    const unsigned leafBlock =
        middle[middleBlock << kMiddleBits | (codePoint >> kLeafBits & kMiddleMask)];
    return records[leaf[leafBlock << kLeafBits | (codePoint & kLeafMask)]];
}

}  // namespace

CodePointProperties codePointProperties(char32_t codePoint) {
    return recordOf(codePoint).properties;
}

EastAsianWidth eastAsianWidthOf(char32_t codePoint) {
    return recordOf(codePoint).eastAsianWidth;
}

bool isWhiteSpace(char32_t codePoint) {
    return recordOf(codePoint).whiteSpace;
}

int codePointWidth(char32_t codePoint) {
    return codePointProperties(codePoint).width();
}

}  // namespace searchbox::text

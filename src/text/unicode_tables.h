// The layout of the Unicode property tables that the build generates from ICU: what one code
// point's record holds and how a code point finds it. Declarations only; the definitions are
// written by generate/unicode_tables_generator.cpp, and only unicode_properties.cpp reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/unicode_properties.h"

namespace searchbox::text::unicode_tables {

// Everything the library answers about one code point.
struct Record {
    CodePointProperties properties;  // with the code point width the generator works out
    EastAsianWidth eastAsianWidth;
    bool whiteSpace;
};

// A three-stage lookup over U+0000..U+10FFFF. The high bits of a code point pick an entry of
// `top`, which names a block of `middle`; the middle bits pick an entry of that block, which
// names a block of `leaf`; the low bits pick the entry of that block that numbers the record.
// Equal blocks are stored once, so the long unassigned and uniform stretches cost one block.
// These widths give the smallest tables (about 14 KiB for Unicode 15.0); the entry types below
// must hold the block and record numbers, which the generator checks.
inline constexpr unsigned kLeafBits = 4;
inline constexpr unsigned kMiddleBits = 5;
inline constexpr char32_t kCodePoints = 0x110000;
inline constexpr std::size_t kTopSize = kCodePoints >> (kLeafBits + kMiddleBits);

extern const std::uint8_t top[kTopSize];  // middle block numbers
extern const std::uint16_t middle[];      // leaf block numbers, blocks of 1 << kMiddleBits
extern const std::uint8_t leaf[];         // record numbers, blocks of 1 << kLeafBits
extern const Record records[];

}  // namespace searchbox::text::unicode_tables

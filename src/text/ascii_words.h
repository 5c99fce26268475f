// Tests on eight bytes at a time, for the loops that skip plain ASCII before looking closer at a
// byte: the text cell width, the key decoder's stretches of text, the screen's line specials.
// Each test is exact for the whole word (it says whether some byte fails, never which); callers
// look at the failing word byte by byte. Only arithmetic on words: no tables, no allocation.
// Inline, as these are the innermost loops of their callers (bench/text/cell_width_bench.cpp,
// bench/terminal/input/key_decoder_bench.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace searchbox::text {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes at `pos` as one word (memcpy: no alignment needed, one load once optimised).
inline std::uint64_t wordAt(std::string_view bytes, std::size_t pos) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + pos, sizeof word);
    return word;
}

// Every byte is ASCII (below 0x80).
inline bool allAscii(std::uint64_t word) {
    return (word & kHighBits) == 0;
}

// No byte is below `bound` (at most 0x80). A byte below it borrows into its own high bit; bytes
// that have the high bit set already are left out by `~word`. A borrow can only carry into a
// byte above one that is below the bound, so the answer for the word as a whole is exact.
inline bool noneBelow(std::uint64_t word, std::uint8_t bound) {
    return ((word - kEachByte * bound) & ~word & kHighBits) == 0;
}

// Every byte lies in [lowest, 0x7E]: ASCII, none below `lowest` (at least 1), none DEL. Once no
// high bit is set, subtracting borrows into a byte's high bit exactly when that byte is below
// `lowest`, and adding 1 carries into it exactly when the byte is 0x7F.
inline bool allPrintableFrom(std::uint64_t word, std::uint8_t lowest) {
    if (!allAscii(word)) return false;
    return (((word - kEachByte * lowest) | (word + kEachByte)) & kHighBits) == 0;
}

// Advances from `pos` by whole words while `passes` holds for the word; returns the start of the
// first word that fails, or of the last, shorter, part of the bytes.
template <class WordTest>
std::size_t skipWords(std::string_view bytes, std::size_t pos, WordTest passes) {
    while (pos + 8 <= bytes.size() && passes(wordAt(bytes, pos))) pos += 8;
    return pos;
}

}  // namespace searchbox::text

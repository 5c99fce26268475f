#include "text/cell_width.h"

#include <cstdint>
#include <cstring>

#include "text/segments.h"

namespace sb::text {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when all eight bytes are printable ASCII (0x20-0x7E), tested a word at a time.
bool allPrintableAscii(std::uint64_t word) {
    if (word & kHighBits) return false;
    // With no high bit set, the subtraction borrows into a byte's high bit exactly when the byte
    // is below the constant; 0x7F is the one byte that reaches 0x80 by adding 1.
    const std::uint64_t belowSpace = (word - kOnes * 0x20) & kHighBits;
    const std::uint64_t isDelete = (word + kOnes) & kHighBits;
    return (belowSpace | isDelete) == 0;
}

}  // namespace

std::int64_t textCellWidth(std::string_view utf8) {
    std::int64_t width = 0;
    const std::size_t size = utf8.size();
    const char* data = utf8.data();
    std::size_t pos = 0;
    while (pos < size) {
        // Fast path, measured by bench/cell_width_bench.cpp: printable ASCII not followed by a
        // non-ASCII byte is one cell, and C0 controls other than ESC, and DEL, are none. Neither
        // touches the Unicode tables.
        if (pos + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + pos, sizeof word);
            if (allPrintableAscii(word)) {
                // The last of the eight may begin a cluster with a non-ASCII byte after it.
                const bool lastJoins =
                    pos + 8 < size && static_cast<unsigned char>(data[pos + 8]) >= 0x80;
                const std::size_t taken = lastJoins ? 7 : 8;
                width += static_cast<std::int64_t>(taken);
                pos += taken;
                if (lastJoins) {
                    const Segment segment = readSegment(utf8, pos);
                    width += segment.width;
                    pos = segment.end;
                }
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(data[pos]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (pos + 1 == size || static_cast<unsigned char>(data[pos + 1]) < 0x80) {
                ++width;
                ++pos;
                continue;
            }
        } else if ((byte < 0x20 && byte != 0x1B) || byte == 0x7F) {
            ++pos;
            continue;
        }
        const Segment segment = readSegment(utf8, pos);
        width += segment.width;
        pos = segment.end;
    }
    return width;
}

}  // namespace sb::text

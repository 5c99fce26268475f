#include "searchbox/text/cell_width.h"

#include <cstdint>

#include "searchbox/text/utf8.h"
#include "text/ascii_words.h"
#include "text/segments.h"

namespace searchbox::text {
namespace {

// The end of a CSI sequence at `pos` made of parameter and intermediate bytes (0x20 to 0x3F)
// and one final byte (0x40 to 0x7E), or 0 when the bytes there are anything else. Out of line,
// so that the loop over plain text stays as small as it was (bench/text/cell_width_bench.cpp).
[[gnu::noinline]] std::size_t plainCsiEnd(std::string_view text, std::size_t pos) {
    if (pos + 2 >= text.size() || text[pos + 1] != '[') return 0;
    for (std::size_t i = pos + 2; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte <= 0x3F) continue;
        return byte >= 0x40 && byte <= 0x7E ? i + 1 : 0;
    }
    return 0;
}

}  // namespace

bool isPrintableAscii(std::u32string_view codePoints) {
    // Subtractions and ORs without an early exit, which the compiler runs on many code points at
    // once: below 0x20 the first difference wraps round and sets the top bit, above 0x7E the
    // second does (or, from 2^31 + 0x7F on, the first).
    std::uint32_t outside = 0;
    for (const char32_t c : codePoints) {
        const std::uint32_t value = c;
        outside |= (value - 0x20u) | (0x7Eu - value);
    }
    return (outside & 0x80000000u) == 0;
}

std::int64_t textCellWidth(std::string_view utf8) {
    std::int64_t width = 0;
    const std::size_t size = utf8.size();
    const char* data = utf8.data();
    std::size_t pos = 0;
    while (pos < size) {
        // Fast path, measured by bench/text/cell_width_bench.cpp: printable ASCII not followed by a
        // non-ASCII byte is one cell, and C0 controls other than ESC, and DEL, are none. Neither
        // touches the Unicode tables.
        const std::size_t wordsEnd =
            skipWords(utf8, pos, [](std::uint64_t word) { return allPrintableFrom(word, ' '); });
        if (wordsEnd != pos) {
            // The last byte of the words may begin a cluster with a non-ASCII byte after it.
            const bool lastJoins =
                wordsEnd < size && static_cast<unsigned char>(data[wordsEnd]) >= 0x80;
            const std::size_t taken = wordsEnd - pos - (lastJoins ? 1 : 0);
            width += static_cast<std::int64_t>(taken);
            pos += taken;
            if (lastJoins) {
                const Segment segment = readSegment(utf8, pos);
                width += segment.width;
                pos = segment.end;
            }
            continue;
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
        } else if (byte == 0x1B) {
            // The usual sequence, CSI with parameters and one final byte (the colours of a
            // styled row), takes no cells; anything else in a sequence takes the whole walk.
            const std::size_t end = plainCsiEnd(utf8, pos);
            if (end > 0) {
                pos = end;
                continue;
            }
        }
        const Segment segment = readSegment(utf8, pos);
        width += segment.width;
        pos = segment.end;
    }
    return width;
}

std::int64_t textCellWidth(std::u32string_view codePoints) {
    // Printable ASCII is one cell a character whatever stands around it; anything else takes the
    // whole walk.
    if (!isPrintableAscii(codePoints)) return textCellWidth(toUtf8(codePoints));
    return static_cast<std::int64_t>(codePoints.size());
}

}  // namespace searchbox::text

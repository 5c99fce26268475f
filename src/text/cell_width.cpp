#include "text/cell_width.h"

#include "text/segments.h"

namespace sb::text {

std::int64_t textCellWidth(std::string_view utf8) {
    std::int64_t width = 0;
    const std::size_t size = utf8.size();
    std::size_t pos = 0;
    while (pos < size) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        // Fast path, measured by bench/cell_width_bench.cpp: printable ASCII not followed by a
        // non-ASCII byte is one cell, and C0 controls other than ESC, and DEL, are none. Neither
        // touches the Unicode tables.
        if (byte >= 0x20 && byte < 0x7F) {
            if (pos + 1 == size || static_cast<unsigned char>(utf8[pos + 1]) < 0x80) {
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

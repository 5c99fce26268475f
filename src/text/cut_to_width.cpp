/*
 * Copies a row's segments while they fit the width, and its escape sequences throughout, so a
 * colour reset after the cut survives.
 */
#include "searchbox/text/cut_to_width.h"

#include "text/segments.h"

namespace searchbox::text {

std::string cutToWidth(std::string_view row, std::int64_t width) {
    std::string out;
    out.reserve(row.size());
    std::int64_t used = 0;
    bool cut = false;
    SegmentIterator segments(row);
    for (Segment segment; segments.next(segment);) {
        if (segment.kind != Segment::Kind::Escape) {
            // At width 3, "ab", a two-cell character and "c" give "ab": "c" would fit but is
            // dropped.
            if (cut) continue;
            if (used + segment.width > width) {
                cut = true;
                continue;
            }
            used += segment.width;
        }
        out.append(row.substr(segment.begin, segment.end - segment.begin));
    }
    return out;
}

}  // namespace searchbox::text

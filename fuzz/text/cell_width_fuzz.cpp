// Feeds arbitrary bytes to the text cell width, the segment walk and the row cut, and checks
// that they agree: the segments tile the input, their widths add up to the text cell width, and
// a cut row never exceeds its width and keeps every escape sequence.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "searchbox/text/cell_width.h"
#include "searchbox/text/cut_to_width.h"
#include "text/segments.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Walk {
    std::int64_t width = 0;
    std::string escapes;  // the bytes of every escape sequence, in order
    std::string rest;     // the bytes of everything else, in order
};

Walk walk(std::string_view text) {
    Walk result;
    std::size_t expectedBegin = 0;
    searchbox::text::SegmentIterator segments(text);
    for (searchbox::text::Segment s; segments.next(s);) {
        check(s.begin == expectedBegin && s.begin < s.end && s.end <= text.size());
        expectedBegin = s.end;
        const std::string_view bytes = text.substr(s.begin, s.end - s.begin);
        if (s.kind == searchbox::text::Segment::Kind::Cluster) {
            check(s.width >= 0);
        } else {
            check(s.width == 0);
        }
        (s.kind == searchbox::text::Segment::Kind::Escape ? result.escapes : result.rest)
            .append(bytes);
        result.width += s.width;
    }
    check(expectedBegin == text.size());
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Walk whole = walk(text);
    check(searchbox::text::textCellWidth(text) == whole.width);

    const std::int64_t w = whole.width;
    for (std::int64_t width : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, std::int64_t{2},
                               w / 2, w - 1, w, w + 1}) {
        const std::string cut = searchbox::text::cutToWidth(text, width);
        const Walk part = walk(cut);
        check(searchbox::text::textCellWidth(cut) <= (width < 0 ? 0 : width));
        check(part.escapes == whole.escapes);
        check(whole.rest.compare(0, part.rest.size(), part.rest) == 0);
        if (width >= w) check(cut == text);
    }
    return 0;
}

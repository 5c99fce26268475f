// Walks a UTF-8 text as the text cell width reads it: escape sequences, control characters and
// grapheme clusters, each with its width. Used to measure text and to cut a row at a width.
#pragma once

#include <cstddef>
#include <string_view>

namespace searchbox::text {

struct Segment {
    enum class Kind { Escape, Control, Cluster };
    Kind kind = Kind::Cluster;
    std::size_t begin = 0;  // byte offsets into the text
    std::size_t end = 0;
    int width = 0;  // cells; 0 for escape sequences and control characters
};

// The segment that begins at `pos`, which must be inside `text` and at a segment boundary.
// Segments tile the text: each ends where the next begins.
//  - Escape: ESC or a C1 introducer and the rest of its sequence.
//  - Control: one C0 control, DEL or C1 control (U+0080-U+009F in UTF-8).
//  - Cluster: an extended grapheme cluster. One starts at every other character, printable
//    ASCII included, so that a letter keeps its combining marks; a byte that begins no
//    well-formed character is read as U+FFFD.
Segment readSegment(std::string_view text, std::size_t pos);

class SegmentIterator {
  public:
    explicit SegmentIterator(std::string_view text) : text_(text) {}
    // The next segment, or false at the end of the text.
    bool next(Segment& segment);

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace searchbox::text

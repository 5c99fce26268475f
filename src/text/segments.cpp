/*
 * Classifies the text at a position by its first byte, decoding a unit only when that byte is not
 * ASCII. Escape sequences get their end from escapeSequenceEnd, while readCluster finds a
 * cluster's end and width in one pass. SegmentIterator chains these reads, each starting at the
 * previous end.
 */
#include "text/segments.h"

#include "text/cluster_rules.h"
#include "text/cluster_width.h"
#include "text/escape_sequence.h"
#include "text/text_unit.h"

namespace searchbox::text {
namespace {

Segment readCluster(std::string_view text, std::size_t pos, TextUnit unit) {
    const CodePointProperties first = codePointProperties(unit.codePoint);
    ClusterRules rules(first);
    ClusterWidth width(first);
    std::size_t i = pos + unit.length;
    while (i < text.size()) {
        unit = readTextUnit(text, i);
        const CodePointProperties props = codePointProperties(unit.codePoint);
        // Tested before the width is added, so the unit that opens the next cluster counts in
        // neither this width nor this end.
        if (!rules.joins(props)) break;
        width.add(unit.codePoint, props);
        i += unit.length;
    }
    return {Segment::Kind::Cluster, pos, i, width.width()};
}

}  // namespace

Segment readSegment(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        if (byte == kEscape) return {Segment::Kind::Escape, pos, escapeSequenceEnd(text, pos), 0};
        if (byte < 0x20 || byte == 0x7F) return {Segment::Kind::Control, pos, pos + 1, 0};
        // Printable ASCII followed by ASCII is always a cluster of its own: no rule joins them.
        if (pos + 1 == text.size() || static_cast<unsigned char>(text[pos + 1]) < 0x80)
            return {Segment::Kind::Cluster, pos, pos + 1, 1};
        // The next byte is not ASCII and may start a combining mark: "e" with U+0301 is one
        // three-byte cluster.
        return readCluster(text, pos, {byte, 1});
    }
    const TextUnit unit = readTextUnit(text, pos);
    if (isC1Control(unit.codePoint)) {
        // Must come before the Control return: U+009B opens a whole sequence, while U+0085 is just
        // a two-byte control.
        if (beginsEscapeSequence(text, pos))
            return {Segment::Kind::Escape, pos, escapeSequenceEnd(text, pos), 0};
        return {Segment::Kind::Control, pos, pos + unit.length, 0};
    }
    return readCluster(text, pos, unit);
}

bool SegmentIterator::next(Segment& segment) {
    if (pos_ >= text_.size()) return false;
    segment = readSegment(text_, pos_);
    pos_ = segment.end;
    return true;
}

}  // namespace searchbox::text

// The grapheme cluster boundary rules, inline for the readers in this part that walk clusters
// (the cluster boundaries, the segments). Decides boundaries only; widths are elsewhere.
#pragma once

#include "text/unicode_properties.h"

namespace searchbox::text {

// The rules as a walk through one cluster: made at the cluster's first code point, asked about
// each following code point in turn. Inline, since the text cell width asks it at every
// non-ASCII character (bench/text/cell_width_bench.cpp).
class ClusterRules {
  public:
    explicit ClusterRules(const CodePointProperties& first) { take(first); }

    // True when `next` belongs to the cluster (no boundary before it); the walk then moves on
    // past it. After a boundary the walk is over: start a new one.
    bool joins(const CodePointProperties& next) {
        const bool join = noBoundaryBefore(next);
        if (join) take(next);
        return join;
    }

  private:
    // The first rule that applies decides; GB999 breaks everywhere else.
    bool noBoundaryBefore(const CodePointProperties& next) const {
        using GB = GraphemeBreak;
        const GB prev = previous_;
        const GB cur = next.graphemeBreak();
        // GB3
        if (prev == GB::CR && cur == GB::LF) return true;
        // GB4, GB5
        if (isControlLike(prev) || isControlLike(cur)) return false;
        // GB6
        if (prev == GB::L && (cur == GB::L || cur == GB::V || cur == GB::LV || cur == GB::LVT))
            return true;
        // GB7
        if ((prev == GB::LV || prev == GB::V) && (cur == GB::V || cur == GB::T)) return true;
        // GB8
        if ((prev == GB::LVT || prev == GB::T) && cur == GB::T) return true;
        // GB9, GB9a
        if (cur == GB::Extend || cur == GB::ZWJ || cur == GB::SpacingMark) return true;
        // GB9b
        if (prev == GB::Prepend) return true;
        // GB11
        if (emoji_ == Emoji::PictographicZwj && next.extendedPictographic()) return true;
        // GB12, GB13
        if (prev == GB::RegionalIndicator && cur == GB::RegionalIndicator)
            return oddRegionalIndicators_;
        // GB999
        return false;
    }

    static bool isControlLike(GraphemeBreak gb) {
        return gb == GraphemeBreak::Control || gb == GraphemeBreak::CR || gb == GraphemeBreak::LF;
    }

    void take(const CodePointProperties& props) {
        using GB = GraphemeBreak;
        const GB gb = props.graphemeBreak();
        // GB11 looks back over ExtPict Extend* ZWJ.
        if (props.extendedPictographic()) {
            emoji_ = Emoji::Pictographic;
        } else if (emoji_ == Emoji::Pictographic && gb == GB::ZWJ) {
            emoji_ = Emoji::PictographicZwj;
        } else if (!(emoji_ == Emoji::Pictographic && gb == GB::Extend)) {
            emoji_ = Emoji::None;
        }
        oddRegionalIndicators_ = gb == GB::RegionalIndicator &&
                                 !(previous_ == GB::RegionalIndicator && oddRegionalIndicators_);
        previous_ = gb;
    }

    GraphemeBreak previous_ = GraphemeBreak::Other;
    bool oddRegionalIndicators_ = false;  // GB12/GB13: an odd run of RI ends at the previous one
    enum class Emoji : unsigned char { None, Pictographic, PictographicZwj } emoji_ = Emoji::None;
};

}  // namespace searchbox::text

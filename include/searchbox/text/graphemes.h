// Extended grapheme cluster boundaries by the rules GB1 to GB13 and GB999 of Unicode Standard
// Annex #29, without the Indic conjunct rule GB9c. Decides boundaries only; widths are elsewhere.
#pragma once

#include <cstddef>
#include <string_view>

#include "searchbox/text/unicode_properties.h"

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

// The end of the cluster that begins at `pos`, which must be a cluster boundary inside `text`.
std::size_t nextClusterBoundary(std::u32string_view text, std::size_t pos);

// The same over UTF-8 text, read unit by unit as the width readers read it (invalid bytes are
// U+FFFD); offsets are in bytes.
std::size_t nextClusterBoundary(std::string_view utf8, std::size_t pos);

}  // namespace searchbox::text

// Extended grapheme cluster boundaries by the rules GB1 to GB13 and GB999 of Unicode Standard
// Annex #29, without the Indic conjunct rule GB9c. Decides boundaries only; widths are elsewhere.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/unicode_properties.h"

namespace sb::text {

// The rules as a walk through one cluster: made at the cluster's first code point, asked about
// each following code point in turn.
class ClusterRules {
  public:
    explicit ClusterRules(const CodePointProperties& first) { take(first); }

    // True when `next` belongs to the cluster (no boundary before it); the walk then moves on
    // past it. After a boundary the walk is over: start a new one.
    bool joins(const CodePointProperties& next);

  private:
    void take(const CodePointProperties& props);

    GraphemeBreak previous_ = GraphemeBreak::Other;
    bool oddRegionalIndicators_ = false;  // GB12/GB13: an odd run of RI ends at the previous one
    enum class Emoji : unsigned char { None, Pictographic, PictographicZwj } emoji_ = Emoji::None;
};

// The end of the cluster that begins at `pos`, which must be a cluster boundary inside `text`.
std::size_t nextClusterBoundary(std::u32string_view text, std::size_t pos);

// The same over UTF-8 text, read unit by unit as the width readers read it (invalid bytes are
// U+FFFD); offsets are in bytes.
std::size_t nextClusterBoundary(std::string_view utf8, std::size_t pos);

}  // namespace sb::text

// Extended grapheme cluster boundaries by the rules GB1 to GB13 and GB999 of Unicode Standard
// Annex #29, without the Indic conjunct rule GB9c. Decides boundaries only; widths are elsewhere.
#pragma once

#include <cstddef>
#include <string_view>

namespace searchbox::text {

// The end of the cluster that begins at `pos`, which must be a cluster boundary inside `text`.
std::size_t nextClusterBoundary(std::u32string_view text, std::size_t pos);

// The same over UTF-8 text, read unit by unit as the width readers read it (invalid bytes are
// U+FFFD); offsets are in bytes.
std::size_t nextClusterBoundary(std::string_view utf8, std::size_t pos);

}  // namespace searchbox::text

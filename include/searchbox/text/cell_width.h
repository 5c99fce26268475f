// The text cell width: how many terminal columns a text takes. Pure functions; no I/O. (The
// search field's width of one code point is in char_cell_width.h.)
#pragma once

#include <cstdint>
#include <string_view>

namespace searchbox::text {

// Columns that a UTF-8 text takes: escape sequences and control characters count 0, clusters
// count by the cluster width rules. Plain ASCII never reaches the Unicode tables.
std::int64_t textCellWidth(std::string_view utf8);
// The same for code points, as their UTF-8 form measures; printable ASCII is counted without
// making that form.
std::int64_t textCellWidth(std::u32string_view codePoints);

// Whether every code point is printable ASCII (U+0020 to U+007E), each its own one-cell UTF-8.
bool isPrintableAscii(std::u32string_view codePoints);

}  // namespace searchbox::text

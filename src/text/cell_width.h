// Cell widths: how many terminal columns a text, one code point under the text-width rules, and
// one code point under the East Asian width setting take. Pure functions; no I/O.
#pragma once

#include <cstdint>
#include <string_view>

namespace sb::text {

// Columns that a UTF-8 text takes: escape sequences and control characters count 0, clusters
// count by the cluster width rules. Plain ASCII never reaches the Unicode tables.
std::int64_t textCellWidth(std::string_view utf8);
// The same for code points, as their UTF-8 form measures; printable ASCII is counted without
// making that form.
std::int64_t textCellWidth(std::u32string_view codePoints);

// Whether every code point is printable ASCII (U+0020 to U+007E), each its own one-cell UTF-8.
bool isPrintableAscii(std::u32string_view codePoints);

// Width of one code point inside a cluster (ambiguous width counts 1).
int codePointWidth(char32_t codePoint);

// Width of one code point for the search field's scans, under the given East Asian width
// setting; the one-argument form uses the process-wide setting.
int charCellWidth(char32_t codePoint, bool eastAsian);
int charCellWidth(char32_t codePoint);

// The White_Space property (word boundaries of the search field).
bool isWhiteSpace(char32_t codePoint);

}  // namespace sb::text

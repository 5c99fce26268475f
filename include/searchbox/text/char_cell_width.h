// The character cell width: how many columns one code point takes in the search field's scans,
// under the East Asian width setting handed in. Pure.
#pragma once

namespace searchbox::text {

// Width of one code point under the given East Asian width setting: 0 for the non-printing and
// combining code points, 2 for wide and fullwidth ones (and ambiguous ones when the setting is
// on), else 1.
int charCellWidth(char32_t codePoint, bool eastAsian);

}  // namespace searchbox::text

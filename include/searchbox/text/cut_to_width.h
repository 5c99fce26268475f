// Cuts a row of text at a width in cells, as painting a row wider than the window needs. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace searchbox::text {

// Reads the row as the text cell width does and takes characters and clusters while the running
// width stays within `width`; the first one that would cross the edge (a double-width character
// in the last column) is dropped with every character after it. Escape sequences are kept
// wherever they stand, after the cut too, so the terminal's state is the same as for the whole
// row. Nothing is added at the cut.
std::string cutToWidth(std::string_view row, std::int64_t width);

}  // namespace searchbox::text

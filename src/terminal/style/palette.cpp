/*
 * Maps palette numbers to basic colours by table lookup, and reads palette numbers from text made
 * of decimal digits alone.
 */
#include "searchbox/style/palette.h"

#include <algorithm>

#include "terminal/style/nearest_basic_table.h"

namespace searchbox::style {

int nearestBasicColour(int paletteNumber) {
    if (paletteNumber < 0 || paletteNumber >= kPaletteSize) return 0;
    return kNearestBasicColour[static_cast<std::size_t>(paletteNumber)];
}

std::optional<int> parsePaletteNumber(std::string_view text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Leading zeros are allowed; anything longer than three digits after them is past 255.
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    // For "000" the search finds nothing, so `first` becomes 3, `digits` is empty and the result
    // is 0.
    const std::string_view digits = text.substr(first);
    // This bound keeps n at 999 or less, so the loop cannot overflow.
    if (digits.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    if (n >= kPaletteSize) return std::nullopt;
    return n;
}

}  // namespace searchbox::style

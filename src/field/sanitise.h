// Sanitising of typed and pasted characters: what may enter the single-line value. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace searchbox::field {

// Decodes UTF-8 (a byte that begins no valid character is U+FFFD) and sanitises each character
// in order: CR, LF and tab become one space each; U+FFFD, every other control character (U+0000
// to U+001F, U+007F to U+009F) and the bidirectional controls (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) are dropped; everything else is kept. Stops once `most` characters
// are kept, so a huge paste into a short field is read only as far as it fits.
std::u32string sanitise(std::string_view utf8, std::size_t most = std::u32string::npos);

// Whether a character may stand in the value as sanitising leaves it.
bool mayEnterValue(char32_t c);

}  // namespace searchbox::field

// Sanitising of typed and pasted characters: what may enter the single-line value. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace searchbox::field {

// Decodes UTF-8 (a byte that begins no valid character is U+FFFD) and sanitises each character
// in order: CR, LF and tab become one space each; U+FFFD and every other control character
// (U+0000 to U+001F, U+007F to U+009F) are dropped; everything else is kept. Stops once `most`
// characters are kept, so a huge paste into a short field is read only as far as it fits.
std::u32string sanitise(std::string_view utf8, std::size_t most = std::u32string::npos);

}  // namespace searchbox::field

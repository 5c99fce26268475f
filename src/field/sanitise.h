// Sanitising of typed and pasted characters: what may enter the single-line value. Pure.
#pragma once

#include <string>
#include <string_view>

namespace sb::field {

// CR, LF and tab become one space each; U+FFFD and every other control character (U+0000 to
// U+001F, U+007F to U+009F) are dropped; everything else is kept in order.
std::u32string sanitise(std::u32string_view characters);

}  // namespace sb::field

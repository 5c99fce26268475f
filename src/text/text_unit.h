// How the width readers see bytes: one code point per well-formed UTF-8 character, and each byte
// that begins no well-formed character as U+FFFD, which a UTF-8 terminal shows in its place.
// A stray byte 0x80-0x9F is such a byte, not a C1 control: a UTF-8 terminal does not act on it,
// and taking it for one would let the tail of a broken character (E2 9D) open an OSC string
// that hides the rest of the row from the count while the terminal prints it. The C1 controls
// are the code points U+0080-U+009F, encoded in UTF-8. Each unit takes at least one byte, so a
// scan always advances. No I/O.
#pragma once

#include <cstddef>
#include <string_view>

namespace searchbox::text {

struct TextUnit {
    char32_t codePoint = 0;
    std::size_t length = 1;  // bytes
};

inline constexpr char32_t kEscape = 0x1B;

inline bool isC1Control(char32_t codePoint) {
    return codePoint >= 0x80 && codePoint <= 0x9F;
}

// The unit that starts at `pos` (which must be inside `text`).
TextUnit readTextUnit(std::string_view text, std::size_t pos);

}  // namespace searchbox::text

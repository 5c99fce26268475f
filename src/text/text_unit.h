// How the width readers see bytes: one code point per well-formed UTF-8 character, a stray byte
// 0x80-0x9F as the C1 control of that value (the 8-bit form of a control), and any other byte
// that begins no well-formed character as U+FFFD, which a terminal shows in its place. Each
// unit takes at least one byte, so a scan always advances. No I/O.
#pragma once

#include <cstddef>
#include <string_view>

namespace sb::text {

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

}  // namespace sb::text

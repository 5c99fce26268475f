// The letters of ASCII and their lower case, byte by byte, whatever the process's locale: the
// environment's values (COLORTERM, a locale's character set) are compared without regard to
// case. Bytes beyond ASCII are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace searchbox::text {

constexpr bool isAsciiLower(char c) {
    return c >= 'a' && c <= 'z';
}

constexpr bool isAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

inline std::string asciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (isAsciiUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace searchbox::text

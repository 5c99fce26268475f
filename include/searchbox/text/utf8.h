// UTF-8 decoding and encoding of single code points. Knows nothing of widths or terminals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace searchbox::text {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct DecodedChar {
    char32_t codePoint = kReplacementCharacter;
    std::size_t length = 1;  // bytes taken; at least 1 so that a scan always advances
    bool valid = false;      // false for a byte that begins no well-formed UTF-8 character
};

// Decodes the character that starts at `pos`. Overlong forms, surrogates, values above U+10FFFF
// and truncated sequences are invalid and take one byte.
DecodedChar decodeUtf8(std::string_view bytes, std::size_t pos);

// True when the sequence starting at `pos` is a valid prefix of a UTF-8 character that the end
// of `bytes` has cut short.
bool isTruncatedUtf8(std::string_view bytes, std::size_t pos);

void appendUtf8(std::string& out, char32_t codePoint);
std::string toUtf8(std::u32string_view codePoints);

// Invalid bytes become U+FFFD, one per byte.
std::u32string toUtf32(std::string_view bytes);

}  // namespace searchbox::text

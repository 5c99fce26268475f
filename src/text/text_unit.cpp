/*
 * Reads one unit, taking ASCII directly and passing other bytes to decodeUtf8.
 */
#include "text/text_unit.h"

#include "searchbox/text/utf8.h"

namespace searchbox::text {

TextUnit readTextUnit(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) return {byte, 1};
    const DecodedChar decoded = decodeUtf8(text, pos);
    if (decoded.valid) return {decoded.codePoint, decoded.length};
    // Skips one byte only, so the next read retries at the following one: E2 9D 61 gives U+FFFD
    // twice, then "a".
    return {kReplacementCharacter, 1};
}

}  // namespace searchbox::text

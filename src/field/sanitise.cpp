/*
 * Turns typed or pasted UTF-8 into the characters a one-line value may hold, in a single pass that
 * stops once enough are kept.
 */
#include "field/sanitise.h"

#include "searchbox/text/utf8.h"

namespace searchbox::field {

std::u32string sanitise(std::string_view utf8, std::size_t most) {
    std::u32string out;
    std::size_t pos = 0;
    // Dropped characters use up no room: with most at 2, "a", U+0001, "b" yields "ab".
    while (pos < utf8.size() && out.size() < most) {
        const text::DecodedChar decoded = text::decodeUtf8(utf8, pos);
        pos += decoded.length;
        const char32_t c = decoded.valid ? decoded.codePoint : text::kReplacementCharacter;
        if (c == U'\r' || c == U'\n' || c == U'\t') {
            out += U' ';  // a CR LF pair becomes two spaces
        } else if (c == text::kReplacementCharacter || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace searchbox::field

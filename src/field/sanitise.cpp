#include "field/sanitise.h"

#include "searchbox/text/utf8.h"

namespace searchbox::field {
namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The bidirectional formatting characters: marks, embeddings, overrides and isolates. A terminal
// that reorders text would let one of them turn the field's row round, its border included.
// Joiners, zero-width spaces and combining marks are not among them and stay.
bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::u32string sanitise(std::string_view utf8, std::size_t most) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < utf8.size() && out.size() < most) {
        const text::DecodedChar decoded = text::decodeUtf8(utf8, pos);
        pos += decoded.length;
        const char32_t c = decoded.valid ? decoded.codePoint : text::kReplacementCharacter;
        if (c == U'\r' || c == U'\n' || c == U'\t') {
            out += U' ';  // a CR LF pair becomes two spaces
        } else if (c == text::kReplacementCharacter || isControl(c) || isBidiControl(c)) {
            continue;
        } else {
            out += c;
        }
    }
    return out;
}

bool mayEnterValue(char32_t c) {
    return c != text::kReplacementCharacter && !isControl(c) && !isBidiControl(c);
}

}  // namespace searchbox::field

#include "field/sanitise.h"

#include "text/utf8.h"

namespace sb::field {

std::u32string sanitise(std::u32string_view characters) {
    std::u32string out;
    out.reserve(characters.size());
    for (const char32_t c : characters) {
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

}  // namespace sb::field

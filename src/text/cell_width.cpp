// Placeholder until the real cell widths land: ASCII only.
#include "text/cell_width.h"

namespace sb::text {
std::int64_t textCellWidth(std::string_view utf8) {
    std::int64_t width = 0;
    for (unsigned char c : utf8) width += (c >= 0x20 && c < 0x7F) || (c >= 0xC0);
    return width;
}
int codePointWidth(char32_t) { return 1; }
int charCellWidth(char32_t, bool) { return 1; }
int charCellWidth(char32_t cp) { return charCellWidth(cp, false); }
bool isWhiteSpace(char32_t cp) { return cp == U' '; }
}  // namespace sb::text

/*
 * Turns a style and a colour level into an SGR start sequence and wraps text in it line by line. A
 * foreground is tried as a palette number, then as "#rrggbb", and reduced to what the level can
 * show. The StyleCode constructor does this once and keeps the result in start_, which append
 * repeats for each line.
 */
#include "searchbox/style/styled_text.h"

#include <algorithm>

#include "searchbox/style/hsluv.h"
#include "searchbox/style/palette.h"
#include "terminal/style/hex_digit.h"
#include "text/lines.h"

namespace searchbox::style {
namespace {

std::optional<Rgb> rgbColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint8_t parts[3]{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hexDigit(text[1 + 2 * i]);
        const int low = hexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        // Two digits make one byte: "f0" gives 15 * 16 + 0 = 240.
        parts[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Rgb{parts[0], parts[1], parts[2]};
}

// For n from 0 to 15: 7 gives "37", 9 gives "91".
std::string basicCode(int n) {
    return n < 8 ? std::to_string(30 + n) : std::to_string(90 + (n - 8));
}

}  // namespace

std::optional<std::string> foregroundCode(std::string_view foreground, ColourLevel level) {
    if (level == ColourLevel::None) return std::nullopt;
    if (const auto n = parsePaletteNumber(foreground)) {
        // Basic numbers keep their short code at every level that has colour, so 9 never becomes
        // "38;5;9".
        if (*n < kBasicColourCount) return basicCode(*n);
        if (level == ColourLevel::Ansi16) return basicCode(nearestBasicColour(*n));
        return "38;5;" + std::to_string(*n);
    }
    if (const auto rgb = rgbColour(foreground)) {
        switch (level) {
            case ColourLevel::TrueColour:
                return "38;2;" + std::to_string(rgb->r) + ";" + std::to_string(rgb->g) + ";" +
                       std::to_string(rgb->b);
            // The search starts at 16 because terminals commonly let users redefine the first 16
            // colours.
            case ColourLevel::Ansi256:
                return "38;5;" + std::to_string(nearestPaletteColour(*rgb, kBasicColourCount,
                                                                     kPaletteSize - 1));
            case ColourLevel::Ansi16:
            case ColourLevel::None:
                break;
        }
        // Only Ansi16 arrives here, as None returned at the top.
        return basicCode(nearestPaletteColour(*rgb, 0, kBasicColourCount - 1));
    }
    return std::nullopt;
}

StyleCode::StyleCode(const Style& style, ColourLevel level) {
    if (level == ColourLevel::None) return;
    std::string parameters = style.reverse ? "7" : "";
    // A foreground that cannot be read adds nothing, yet reverse still applies; reverse with "240"
    // at Ansi256 gives "7;38;5;240".
    if (const auto code = foregroundCode(style.foreground, level)) {
        if (!parameters.empty()) parameters += ';';
        parameters += *code;
    }
    if (parameters.empty()) return;
    start_ = "\x1b[" + parameters + "m";
}

void StyleCode::append(std::string& out, std::string_view text) const {
    if (setsNothing()) {
        out += text;
        return;
    }
    text::forEachLine(text, [&](std::string_view line, bool last) {
        out += start_;
        out += line;
        out += reset();
        if (!last) out += '\n';
    });
}

std::string styled(std::string_view text, const Style& style, ColourLevel level) {
    const StyleCode code(style, level);
    std::string out;
    // Exact for a single styled line; each further line adds another start and reset, so the
    // string may grow.
    out.reserve(text.size() + code.start().size() + StyleCode::reset().size());
    code.append(out, text);
    return out;
}

}  // namespace searchbox::style

// Styled output: a foreground palette colour and reverse video written as SGR sequences for a
// colour level. Pure: the level is a parameter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "searchbox/style/colour_level.h"

namespace searchbox::style {

struct Style {
    std::string foreground = {};  // decimal palette number as text ("240"), or empty for none
    bool reverse = false;
};

// The SGR parameters of a foreground at a level ("38;5;240", "90"), or absent for no colour.
// A palette number 0..255 in decimal digits follows the level's table: 30+n and 90+(n-8) for
// the basic colours, 38;5;n from 16 up at 256 colours and true colour, the nearest basic colour
// at 16 colours. "#rrggbb" is 38;2;r;g;b at true colour, the nearest palette colour from 16 to
// 255 at 256 colours and the nearest basic colour at 16 colours. Anything else, numbers outside
// 0..255 among them, gives no colour; the level none gives no colour at all.
std::optional<std::string> foregroundCode(std::string_view foreground, ColourLevel level);

// Each line of the text (LF stays outside) wrapped in its own SGR start and CSI 0 m; the text
// unchanged at the level none or when the style sets nothing.
std::string styled(std::string_view text, const Style& style, ColourLevel level);

// A style as styled() writes it at one level, its colour read once: the SGR start ("\x1b[7;90m")
// that opens every line, or nothing when the style sets nothing at that level. A caller that
// styles many texts alike works it out once and appends with it, byte for byte as styled().
class StyleCode {
  public:
    StyleCode() = default;  // sets nothing
    StyleCode(const Style& style, ColourLevel level);

    bool setsNothing() const { return start_.empty(); }
    std::string_view start() const { return start_; }
    static constexpr std::string_view reset() { return "\x1b[0m"; }

    // styled(text, style, level) appended to `out`.
    void append(std::string& out, std::string_view text) const;

  private:
    std::string start_;
};

}  // namespace searchbox::style

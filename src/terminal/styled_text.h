// Styled output: a foreground palette colour and reverse video written as SGR sequences for a
// colour level. Pure: the level is a parameter, or the process-wide one.
#pragma once

#include <string>
#include <string_view>

#include "terminal/colour_level.h"

namespace sb::terminal {

struct Style {
    std::string foreground;  // decimal palette number as text ("240"), or empty for none
    bool reverse = false;
};

// Each line of the text (LF stays outside) wrapped in its own SGR start and CSI 0 m; the text
// unchanged at the level none or when the style sets nothing.
std::string styled(std::string_view text, const Style& style, ColourLevel level);
std::string styled(std::string_view text, const Style& style);  // process-wide colour level

}  // namespace sb::terminal

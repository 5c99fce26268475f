// The 256-colour palette, the HSLuv colour space and the nearest basic colour of a palette
// colour. Pure arithmetic: no environment, no terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sb::terminal {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Hue in degrees [0, 360), saturation and lightness from 0 to 100.
struct Hsluv {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
};

inline constexpr int kPaletteSize = 256;
inline constexpr int kBasicColourCount = 16;

// The RGB triple of palette number 0..255: the 16 basic colours, the xterm colour cube, the
// greys. Numbers outside the palette give black.
Rgb paletteColour(int number);

Hsluv toHsluv(Rgb colour);

// Euclidean distance over hue / 100, saturation and lightness (both 0..1).
double hsluvDistance(Rgb a, Rgb b);

// The palette number in [first, last] closest to the colour by the HSLuv distance; on equal
// distances the lower number wins.
int nearestPaletteColour(Rgb colour, int first, int last);

// The basic colour (0..15) closest to palette number 0..255; a basic colour is its own nearest.
int nearestBasicColour(int paletteNumber);

// A palette number written in decimal ("240", leading zeros allowed); nothing for any other text
// or a number past the palette.
std::optional<int> parsePaletteNumber(std::string_view text);

// The value of one hexadecimal digit of a colour's text, or -1.
int hexDigit(char c);

}  // namespace sb::terminal

// The HSLuv colour space: the conversion from sRGB, the distance the nearest colours are judged
// by, and the nearest palette colour. Pure floating-point maths that needs no maths library. The
// palette's answers are worked out with it when the program is built; at run time only RGB text
// reaches it.
#pragma once

#include "searchbox/style/palette.h"

namespace searchbox::style {

// Hue in degrees [0, 360), saturation and lightness from 0 to 100.
struct Hsluv {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
};

Hsluv toHsluv(Rgb colour);

// Euclidean distance over hue / 100, saturation and lightness (both 0..1).
double hsluvDistance(Rgb a, Rgb b);

// The palette number in [first, last] closest to the colour by the HSLuv distance; on equal
// distances the lower number wins.
int nearestPaletteColour(Rgb colour, int first, int last);

}  // namespace searchbox::style

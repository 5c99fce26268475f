// The 256-colour palette, the nearest basic colour of a palette colour (worked out by the HSLuv
// maths when the library is built) and reading a palette number. Pure arithmetic: no
// environment, no terminal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace searchbox::style {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr int kPaletteSize = 256;
inline constexpr int kBasicColourCount = 16;

inline constexpr std::array<Rgb, kBasicColourCount> kBasicColours{{
    {0x00, 0x00, 0x00},
    {0x80, 0x00, 0x00},
    {0x00, 0x80, 0x00},
    {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80},
    {0x00, 0x80, 0x80},
    {0xc0, 0xc0, 0xc0},
    {0x80, 0x80, 0x80},
    {0xff, 0x00, 0x00},
    {0x00, 0xff, 0x00},
    {0xff, 0xff, 0x00},
    {0x00, 0x00, 0xff},
    {0xff, 0x00, 0xff},
    {0x00, 0xff, 0xff},
    {0xff, 0xff, 0xff},
}};

// The RGB triple of palette number 0..255: the 16 basic colours, the xterm colour cube, the
// greys. Numbers outside the palette give black.
constexpr Rgb paletteColour(int number) {
    constexpr std::array<std::uint8_t, 6> kCubeLevels{0, 95, 135, 175, 215, 255};
    if (number < 0 || number >= kPaletteSize) return {};
    if (number < kBasicColourCount) return kBasicColours[static_cast<std::size_t>(number)];
    if (number < 232) {
        const int i = number - 16;
        return {kCubeLevels[static_cast<std::size_t>(i / 36)],
                kCubeLevels[static_cast<std::size_t>(i / 6 % 6)],
                kCubeLevels[static_cast<std::size_t>(i % 6)]};
    }
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (number - 232));
    return {grey, grey, grey};
}

// The basic colour (0..15) closest to palette number 0..255 by the HSLuv distance, on equal
// distances the lower number; a basic colour is its own nearest. One look-up in a table made at
// build time, so neither styling nor the program's start runs floating-point maths.
int nearestBasicColour(int paletteNumber);

// A palette number written in decimal ("240", leading zeros allowed); nothing for any other text
// or a number past the palette.
std::optional<int> parsePaletteNumber(std::string_view text);

}  // namespace searchbox::style

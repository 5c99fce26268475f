// The palette's three ranges, known HSLuv points, and the nearest basic colour: the grey bands,
// reasoned cube colours, and the table made at build time against the HSLuv code it comes from.
#include "searchbox/style/palette.h"

#include <gtest/gtest.h>

#include <string>

#include "searchbox/style/hsluv.h"

namespace searchbox::style {
namespace {

TEST(Palette, ColoursOfTheThreeRanges) {
    struct Case {
        int number;
        Rgb colour;
    };
    const Case cases[] = {
        {0, {0x00, 0x00, 0x00}}, {7, {0xc0, 0xc0, 0xc0}},   {8, {0x80, 0x80, 0x80}},
        {9, {0xff, 0x00, 0x00}}, {15, {0xff, 0xff, 0xff}},  {16, {0, 0, 0}},
        {17, {0, 0, 95}},        {22, {0, 95, 0}},          {52, {95, 0, 0}},
        {196, {255, 0, 0}},      {173, {215, 135, 95}},     {231, {255, 255, 255}},
        {232, {8, 8, 8}},        {240, {0x58, 0x58, 0x58}}, {255, {238, 238, 238}},
        {-1, {0, 0, 0}},         {256, {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(paletteColour(c.number), c.colour) << c.number;
}

TEST(Hsluv, KnownPointsOfTheColourSpace) {
    // Pure primaries sit on the gamut edge (saturation 100); greys have no hue or saturation.
    struct Case {
        Rgb colour;
        Hsluv expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{255, 255, 255}, {0, 0, 100}},
        {{255, 0, 0}, {12.177, 100, 53.237}},
        {{0, 255, 0}, {127.715, 100, 87.736}},
        {{0, 0, 255}, {265.874, 100, 32.301}},
        {{0x80, 0x80, 0x80}, {0, 0, 53.585}},
    };
    for (const auto& c : cases) {
        const Hsluv got = toHsluv(c.colour);
        EXPECT_NEAR(got.hue, c.expected.hue, 0.01) << int(c.colour.r) << "," << int(c.colour.g);
        EXPECT_NEAR(got.saturation, c.expected.saturation, 0.01) << int(c.colour.r);
        EXPECT_NEAR(got.lightness, c.expected.lightness, 0.01) << int(c.colour.r);
    }
}

TEST(Hsluv, SaturationStaysWithinTheGamutForTheWholePalette) {
    for (int n = 0; n < kPaletteSize; ++n) {
        const Hsluv h = toHsluv(paletteColour(n));
        EXPECT_GE(h.saturation, 0) << n;
        EXPECT_LE(h.saturation, 100.0001) << n;
        EXPECT_GE(h.hue, 0) << n;
        EXPECT_LT(h.hue, 360) << n;
    }
}

// The expected basic colour of every grey, from the lightness bands of black, 8, 7 and white.
int expectedGrey(int n) {
    if (n <= 237) return 0;
    if (n <= 247) return 8;
    if (n <= 253) return 7;
    return 15;
}

TEST(NearestBasicColour, GreysFallIntoTheirLightnessBands) {
    for (int n = 232; n <= 255; ++n) EXPECT_EQ(nearestBasicColour(n), expectedGrey(n)) << n;
    EXPECT_EQ(nearestBasicColour(240), 8);  // the placeholder colour
}

TEST(NearestBasicColour, ColourCube) {
    // Reasoned, not recorded: the cube's corners are exactly basic colours; the pure reds,
    // greens and blues share the hue and full saturation of their basic colours, so only the
    // lightness decides (135 lies next to 128, 215 nearer to 255 than to 128); cube greys are
    // judged by lightness alone, like the grey ramp.
    struct Case {
        int number;
        int basic;
    };
    const Case cases[] = {
        {16, 0}, {196, 9}, {46, 10}, {21, 12}, {226, 11}, {201, 13}, {51, 14}, {231, 15},
        {88, 1}, {28, 2},  {18, 4},  {124, 1}, {160, 9},  {59, 8},   {145, 7}, {188, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestBasicColour(c.number), c.basic) << c.number;
}

TEST(NearestBasicColour, EveryNumberHasABasicColourAndBasicsAreTheirOwn) {
    for (int n = 0; n < kBasicColourCount; ++n) EXPECT_EQ(nearestBasicColour(n), n);
    for (int n = 16; n < kPaletteSize; ++n) {
        const int basic = nearestBasicColour(n);
        EXPECT_GE(basic, 0) << n;
        EXPECT_LT(basic, kBasicColourCount) << n;
    }
}

TEST(NearestBasicColour, TheBuiltTableIsTheHsluvAnswerForEveryNumber) {
    for (int n = kBasicColourCount; n < kPaletteSize; ++n) {
        EXPECT_EQ(nearestBasicColour(n),
                  nearestPaletteColour(paletteColour(n), 0, kBasicColourCount - 1))
            << n;
    }
    // Outside the palette: black, as for a number that names no colour.
    EXPECT_EQ(nearestBasicColour(-1), 0);
    EXPECT_EQ(nearestBasicColour(kPaletteSize), 0);
}

TEST(NearestPaletteColour, EqualDistancesGoToTheLowerNumber) {
    // 16 and 0 are both black, 231 and 15 both white.
    EXPECT_EQ(nearestPaletteColour({0, 0, 0}, 0, 255), 0);
    EXPECT_EQ(nearestPaletteColour({255, 255, 255}, 0, 255), 15);
    EXPECT_EQ(nearestPaletteColour({255, 255, 255}, 16, 255), 231);
    EXPECT_EQ(nearestPaletteColour({0x58, 0x58, 0x58}, 16, 255), 240);
}

}  // namespace
}  // namespace searchbox::style

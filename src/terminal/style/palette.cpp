#include "terminal/style/palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace sb::terminal {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr std::array<Rgb, kBasicColourCount> kBasicColours{{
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

constexpr std::array<std::uint8_t, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

// Linear sRGB to CIE XYZ, D65 white point (IEC 61966-2-1).
constexpr Matrix kRgbToXyz{{
    {0.41239079926595948, 0.35758433938387796, 0.18048078840183429},
    {0.21263900587151036, 0.71516867876775593, 0.07219231536073371},
    {0.01933081871559185, 0.11919477979462599, 0.95053215224966058},
}};

constexpr Matrix inverse(const Matrix& m) {
    const double a = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double b = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * a + m[0][1] * b + m[0][2] * c;
    return {{
        {a / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
         (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
        {b / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
         (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
        {c / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
         (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det},
    }};
}

// XYZ to linear sRGB: its rows bound the sRGB gamut in CIELUV.
constexpr Matrix kXyzToRgb = inverse(kRgbToXyz);

// CIE constants: (6/29)^3 and (29/3)^3.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// The white point's chromaticity, taken from the matrix itself (RGB 1,1,1), so that greys come
// out with no chroma.
struct WhiteUv {
    double u;
    double v;
};
constexpr WhiteUv kWhite = [] {
    const double x = kRgbToXyz[0][0] + kRgbToXyz[0][1] + kRgbToXyz[0][2];
    const double y = kRgbToXyz[1][0] + kRgbToXyz[1][1] + kRgbToXyz[1][2];
    const double z = kRgbToXyz[2][0] + kRgbToXyz[2][1] + kRgbToXyz[2][2];
    const double d = x + 15 * y + 3 * z;
    return WhiteUv{4 * x / d, 9 * y / d};
}();

double toLinear(std::uint8_t component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The largest chroma inside the sRGB gamut at lightness l and hue h (radians). Each matrix row,
// with the channel at 0 or at 1, is a line in the (u, v) plane at this lightness; the gamut edge
// along the hue ray is the nearest of these lines in front of the origin.
double maxChroma(double l, double h) {
    const double sub1 = std::pow(l + 16, 3) / 1560896;
    const double sub2 = sub1 > kEpsilon ? sub1 : l / kKappa;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& row : kXyzToRgb) {
        const double m1 = row[0], m2 = row[1], m3 = row[2];
        for (int t = 0; t <= 1; ++t) {
            const double top1 = (284517 * m1 - 94839 * m3) * sub2;
            const double top2 =
                (838422 * m3 + 769860 * m2 + 731718 * m1) * l * sub2 - 769860 * t * l;
            const double bottom = (632260 * m3 - 126452 * m2) * sub2 + 126452 * t;
            const double slope = top1 / bottom;
            const double intercept = top2 / bottom;
            const double length = intercept / (std::sin(h) - slope * std::cos(h));
            if (length >= 0 && length < best) best = length;
        }
    }
    return best;
}

}  // namespace

Rgb paletteColour(int number) {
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

Hsluv toHsluv(Rgb colour) {
    // Greys have no hue; they count with hue 0 and no saturation.
    const bool grey = colour.r == colour.g && colour.g == colour.b;

    const std::array<double, 3> linear{toLinear(colour.r), toLinear(colour.g), toLinear(colour.b)};
    std::array<double, 3> xyz{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) xyz[i] += kRgbToXyz[i][j] * linear[j];
    }
    const double x = xyz[0], y = xyz[1], z = xyz[2];

    // CIELUV, with Y relative to the white's Y of 1.
    const double l = y <= kEpsilon ? y * kKappa : 116 * std::cbrt(y) - 16;
    if (l < 1e-8) return {0, 0, 0};
    if (l > 100 - 1e-7) return {0, 0, 100};
    if (grey) return {0, 0, l};
    const double d = x + 15 * y + 3 * z;
    const double u = 13 * l * (4 * x / d - kWhite.u);
    const double v = 13 * l * (9 * y / d - kWhite.v);

    // LCh, then the chroma as a share of the largest the gamut allows at this L and h.
    const double chroma = std::hypot(u, v);
    double hue = std::atan2(v, u) * 180 / std::numbers::pi;
    if (hue < 0) hue += 360;
    if (chroma < 1e-8) return {0, 0, l};
    const double saturation = chroma / maxChroma(l, hue * std::numbers::pi / 180) * 100;
    return {hue, saturation, l};
}

double hsluvDistance(Rgb a, Rgb b) {
    const Hsluv p = toHsluv(a);
    const Hsluv q = toHsluv(b);
    const double dh = (p.hue - q.hue) / 100;
    const double ds = (p.saturation - q.saturation) / 100;
    const double dl = (p.lightness - q.lightness) / 100;
    return std::sqrt(dh * dh + ds * ds + dl * dl);
}

int nearestPaletteColour(Rgb colour, int first, int last) {
    int best = first;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int n = first; n <= last; ++n) {
        const double distance = hsluvDistance(colour, paletteColour(n));
        if (distance < bestDistance) {  // strict: the lower number keeps a tie
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

int nearestBasicColour(int paletteNumber) {
    // Worked out once for the whole palette: styling a frame then costs one look-up.
    static const std::array<std::uint8_t, kPaletteSize> table = [] {
        std::array<std::uint8_t, kPaletteSize> t{};
        for (int n = 0; n < kPaletteSize; ++n) {
            t[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(
                n < kBasicColourCount
                    ? n
                    : nearestPaletteColour(paletteColour(n), 0, kBasicColourCount - 1));
        }
        return t;
    }();
    if (paletteNumber < 0 || paletteNumber >= kPaletteSize) return 0;
    return table[static_cast<std::size_t>(paletteNumber)];
}

std::optional<int> parsePaletteNumber(std::string_view text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Leading zeros are allowed; anything longer than three digits after them is past 255.
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    const std::string_view digits = text.substr(first);
    if (digits.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    if (n >= kPaletteSize) return std::nullopt;
    return n;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace sb::terminal

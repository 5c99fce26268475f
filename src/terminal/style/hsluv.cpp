#include "searchbox/style/hsluv.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace searchbox::style {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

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

// The maths here needs no maths library, so that a program styling an RGB colour loads none at
// its start: roots by Newton's method, the arc tangent by its series, and square roots, which
// the processor computes itself (this file is built without errno for them).

// The n-th root of x > 0. Newton's method from above falls towards the root and stops where
// rounding no longer lets it fall.
constexpr double root(double x, int n) {
    double y = x > 1 ? x : 1;
    for (;;) {
        double power = 1;  // y^(n-1)
        for (int i = 1; i < n; ++i) power *= y;
        const double next = ((n - 1) * y + x / power) / n;
        if (!(next < y)) return y;
        y = next;
    }
}

// The sRGB transfer function undone, for each of the 256 component values: c^2.4 as
// c^2 times the fifth root of c^2.
constexpr std::array<double, 256> kLinear = [] {
    std::array<double, 256> linear{};
    for (int component = 0; component < 256; ++component) {
        const double c = component / 255.0;
        const double a = (c + 0.055) / 1.055;
        linear[static_cast<std::size_t>(component)] =
            c <= 0.04045 ? c / 12.92 : a * a * root(a * a, 5);
    }
    return linear;
}();

// The arc tangent in radians. Halving the angle three times brings it below 0.1, where twelve
// terms of the series leave nothing a double can hold.
double arcTangent(double x) {
    const bool beyondOne = x > 1 || x < -1;
    double t = beyondOne ? 1 / x : x;
    for (int i = 0; i < 3; ++i) t = t / (1 + std::sqrt(1 + t * t));
    const double t2 = t * t;
    double series = 0;
    for (int k = 11; k >= 0; --k) series = series * -t2 + 1.0 / (2 * k + 1);
    const double angle = 8 * t * series;
    if (!beyondOne) return angle;
    return (x > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) - angle;
}

// The angle of the point (x, y), from -pi to pi.
double arcTangent2(double y, double x) {
    if (x > 0) return arcTangent(y / x);
    if (x < 0) return arcTangent(y / x) + (y >= 0 ? std::numbers::pi : -std::numbers::pi);
    return y > 0 ? std::numbers::pi / 2 : y < 0 ? -std::numbers::pi / 2 : 0;
}

// The largest chroma inside the sRGB gamut at lightness l along the hue whose cosine and sine
// are given. Each matrix row, with the channel at 0 or at 1, is a line in the (u, v) plane at
// this lightness; the gamut edge along the hue ray is the nearest of these lines in front of the
// origin.
double maxChroma(double l, double cosHue, double sinHue) {
    const double sub1 = (l + 16) * (l + 16) * (l + 16) / 1560896;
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
            const double length = intercept / (sinHue - slope * cosHue);
            if (length >= 0 && length < best) best = length;
        }
    }
    return best;
}

}  // namespace

Hsluv toHsluv(Rgb colour) {
    // Greys have no hue; they count with hue 0 and no saturation.
    const bool grey = colour.r == colour.g && colour.g == colour.b;

    const std::array<double, 3> linear{kLinear[colour.r], kLinear[colour.g], kLinear[colour.b]};
    std::array<double, 3> xyz{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) xyz[i] += kRgbToXyz[i][j] * linear[j];
    }
    const double x = xyz[0], y = xyz[1], z = xyz[2];

    // CIELUV, with Y relative to the white's Y of 1.
    const double l = y <= kEpsilon ? y * kKappa : 116 * root(y, 3) - 16;
    if (l < 1e-8) return {0, 0, 0};
    if (l > 100 - 1e-7) return {0, 0, 100};
    if (grey) return {0, 0, l};
    const double d = x + 15 * y + 3 * z;
    const double u = 13 * l * (4 * x / d - kWhite.u);
    const double v = 13 * l * (9 * y / d - kWhite.v);

    // LCh, then the chroma as a share of the largest the gamut allows at this L and h.
    const double chroma = std::sqrt(u * u + v * v);
    double hue = arcTangent2(v, u) * 180 / std::numbers::pi;
    if (hue < 0) hue += 360;
    if (chroma < 1e-8) return {0, 0, l};
    const double saturation = chroma / maxChroma(l, u / chroma, v / chroma) * 100;
    return {hue, saturation, l};
}

namespace {

double distance(const Hsluv& p, const Hsluv& q) {
    const double dh = (p.hue - q.hue) / 100;
    const double ds = (p.saturation - q.saturation) / 100;
    const double dl = (p.lightness - q.lightness) / 100;
    return std::sqrt(dh * dh + ds * ds + dl * dl);
}

}  // namespace

double hsluvDistance(Rgb a, Rgb b) {
    return distance(toHsluv(a), toHsluv(b));
}

int nearestPaletteColour(Rgb colour, int first, int last) {
    // The colour's own coordinates once, not once for every palette colour it is held against.
    const Hsluv target = toHsluv(colour);
    int best = first;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int n = first; n <= last; ++n) {
        const double d = distance(target, toHsluv(paletteColour(n)));
        if (d < bestDistance) {  // strict: the lower number keeps a tie
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace searchbox::style

/*
 * Draws the pictures by testing points against shapes. A shape is a function telling whether a
 * point is inside; Emblem and Letters build such functions, and Paint samples one over the whole
 * picture and blends its colour in. Each drawing starts from a transparent Blank, and every Paint
 * lies over the ones before it, so the order of the calls decides what is in front.
 */
#include "WindowArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string_view>

namespace Arc4Art {

namespace {

// Red, green and blue run from 0 to 255, alpha from 0 to 1; the blending in Paint relies on both
// ranges.
struct CColour {
    double red, green, blue, alpha;
};

constexpr CColour kWhite{255, 255, 255, 1.0};
constexpr CColour kShadow{0x63, 0x05, 0x05, 0.55};
constexpr CColour kTile{0xB3, 0x15, 0x15, 1.0};

// Whether a point of the picture (in pixels, fractions allowed) lies inside a shape.
using CShape = std::function<bool(double x, double y)>;

// Lays a shape over the picture in one colour; edges are smoothed by sampling every pixel
// four times four.
void Paint(CPicture& picture, const CShape& inside, const CColour& colour)
{
    constexpr int kSamples = 4;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of the sixteen sub-cells, at 0.125, 0.375, 0.625
                    // and 0.875 of a pixel each way.
                    hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
                }
            }
            // Besides saving work, this keeps alpha above zero for the division below, as long as
            // the colour itself is not fully transparent.
            if (hits == 0) {
                continue;
            }
            // Straight (not premultiplied) alpha, the colour laid over what is there.
            const double top = colour.alpha * hits / (kSamples * kSamples);
            uint8_t* pixel = &picture.rgba[(static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 4];
            const double below = pixel[3] / 255.0;
            const double alpha = top + below * (1 - top);
            // Dividing by the resulting alpha undoes the weighting. White hitting 8 of 16 samples
            // over an empty pixel gives top 0.5 and alpha 0.5, so the colour stays 255 and only
            // the stored alpha drops, to 128.
            const auto mix = [&](double over, uint8_t under) {
                return static_cast<uint8_t>(std::lround((over * top + under * below * (1 - top)) / alpha));
            };
            pixel[0] = mix(colour.red, pixel[0]);
            pixel[1] = mix(colour.green, pixel[1]);
            pixel[2] = mix(colour.blue, pixel[2]);
            pixel[3] = static_cast<uint8_t>(std::lround(alpha * 255));
        }
    }
}

CPicture Blank(int width, int height)
{
    return CPicture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0)};
}

// The emblem around (cx, cy), `size` across: an arc open at the bottom, and one period of a wave
// inside it.
CShape Emblem(double cx, double cy, double size)
{
    return [=](double x, double y) {
        // Offsets become fractions of the size, so the limits below hold for an emblem of any
        // size.
        const double dx = (x - cx) / size;
        const double dy = (y - cy) / size;
        const double radius = std::hypot(dx, dy);
        const double angle = std::atan2(dy, dx) * 180 / std::numbers::pi;
        // y grows downwards, so 90 degrees points straight down and the gap from 50 to 130 opens
        // at the bottom.
        const bool onArc = radius > 0.40 && radius < 0.50 && !(angle > 50 && angle < 130);
        // Maps dx from -0.27 to 0.27 onto one full turn. At dx = -0.135 the sine is 1 and the wave
        // is 0.13 below the centre.
        const double wave = 0.13 * std::sin((dx + 0.27) / 0.54 * 2 * std::numbers::pi);
        const bool onWave = dx > -0.27 && dx < 0.27 && std::abs(dy - wave) < 0.045;
        return onArc || onWave;
    };
}

// Block letters five cells wide and seven high, a row a string.
using CGlyph = std::array<std::string_view, 7>;

// A character without a glyph, such as the space, gives null, which Letters leaves blank while
// still advancing. The glyphs are static, so the pointers stay valid.
const CGlyph* GlyphOf(char letter)
{
    static const CGlyph kZ = {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"};
    static const CGlyph kE = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
    static const CGlyph kN = {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"};
    static const CGlyph kT = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
    static const CGlyph kH = {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    static const CGlyph kA = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    static const CGlyph kR = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
    static const CGlyph kC = {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."};
    static const CGlyph k4 = {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."};
    switch (letter) {
    case 'Z': return &kZ;
    case 'E': return &kE;
    case 'N': return &kN;
    case 'T': return &kT;
    case 'H': return &kH;
    case 'A': return &kA;
    case 'R': return &kR;
    case 'C': return &kC;
    case '4': return &k4;
    default: return nullptr;
    }
}

// A line of block letters with its top left corner at (left, top), each cell `cell` pixels wide.
CShape Letters(std::string_view text, double left, double top, double cell)
{
    // The shape keeps only a view of the text, so the characters must outlive it.
    return [=](double x, double y) {
        const double column = (x - left) / cell;
        const double row = (y - top) / cell;
        // Negative values have to go before the casts to size_t below, which are not defined for
        // them.
        if (column < 0 || row < 0 || row >= 7) {
            return false;
        }
        // A letter takes six cells, the last one a gap: column 13.4 falls in letter 2, cell 1.
        const auto letter = static_cast<size_t>(column / 6);
        const auto inLetter = static_cast<size_t>(column) % 6;
        if (letter >= text.size() || inLetter == 5) {
            return false;
        }
        const CGlyph* glyph = GlyphOf(text[letter]);
        return glyph != nullptr && (*glyph)[static_cast<size_t>(row)][inLetter] == '#';
    };
}

} // namespace

CPicture DrawLogo()
{
    CPicture logo = Blank(kLogoWidth, kLogoHeight);
    constexpr std::string_view kName = "ZENTHE ARC 4";
    constexpr double kCell = 5.5;
    constexpr double kLeft = 98;
    // Centres the seven rows: (84 - 38.5) / 2 = 22.75.
    const double top = (kLogoHeight - 7 * kCell) / 2;
    const auto shifted = [](const CShape& shape, double by) {
        // To move a shape by +2, the original is asked about the point 2 back.
        return [=](double x, double y) { return shape(x - by, y - by); };
    };
    const CShape emblem = Emblem(44, kLogoHeight / 2.0, 76);
    const CShape name = Letters(kName, kLeft, top, kCell);
    // Both shadows come first, so that no shadow darkens the white shapes.
    Paint(logo, shifted(emblem, 2), kShadow);
    Paint(logo, shifted(name, 2), kShadow);
    Paint(logo, emblem, kWhite);
    Paint(logo, name, kWhite);
    return logo;
}

CPicture DrawIcon()
{
    CPicture icon = Blank(kIconSize, kIconSize);
    constexpr double kCorner = 6;
    const CShape tile = [](double x, double y) {
        // Distance beyond the inner square from 6 to 26, zero within it. The point (0.5, 0.5) is
        // 5.5 away on both axes, about 7.8 in all, and so falls outside the rounded corner.
        const double dx = std::max({kCorner - x, x - (kIconSize - kCorner), 0.0});
        const double dy = std::max({kCorner - y, y - (kIconSize - kCorner), 0.0});
        return std::hypot(dx, dy) <= kCorner;
    };
    Paint(icon, tile, kTile);
    // At 28.8 pixels across, the emblem keeps 1.6 pixels from the tile's sides.
    Paint(icon, Emblem(kIconSize / 2.0, kIconSize / 2.0, kIconSize * 0.9), kWhite);
    return icon;
}

} // namespace Arc4Art

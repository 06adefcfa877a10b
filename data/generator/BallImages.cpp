#include "data/generator/BallImages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "data/generator/BallModel.h"

namespace Tk3D::PoolData {

namespace {

// Digits 0 to 9, five columns by seven rows, the top row first, bit 4 the left column.
constexpr uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr int kGlyphColumns = 5, kGlyphRows = 7;

// Whether the text's cell (column, row) is inked; the text's digits stand one column apart.
bool inked(const std::string& text, int column, int row)
{
    if (row < 0 || row >= kGlyphRows || column < 0)
        return false;
    const int glyph = column / (kGlyphColumns + 1), inGlyph = column % (kGlyphColumns + 1);
    if (glyph >= int(text.size()) || inGlyph == kGlyphColumns)
        return false;
    return (kDigits[text[size_t(glyph)] - '0'][row] >> (kGlyphColumns - 1 - inGlyph)) & 1;
}

// What the ball shows in direction p (a unit vector).
uint32_t colourAt(int number, const CVector3f& p)
{
    const uint32_t colour = poolBallColour(number);
    uint32_t base = number == 0 ? kBallWhite : colour;
    if (number >= 9)
        base = std::fabs(std::asin(std::clamp(p.y, -1.0f, 1.0f))) < kStripeHalfWidth ? colour : kBallWhite;
    if (number == 0)
        return base;

    const std::string text = std::to_string(number);
    const int columns = int(text.size()) * (kGlyphColumns + 1) - 1;
    // The number's height on the disc's tangent plane, and the size of one font cell.
    const float textHeight = 1.15f * std::tan(kDiscRadius), cell = textHeight / kGlyphRows;
    const CVector3f up(0, 1, 0);
    for (const CVector3f& centre : {CVector3f(0, 0, 1), CVector3f(0, 0, -1)}) {
        const float cosine = p.dot(centre);
        if (cosine < std::cos(kDiscRadius))
            continue;
        // Seen from outside, with +y up: right is up x (viewing direction) in the engine's
        // left-handed frame.
        const CVector3f right = up.cross(-centre);
        const CVector3f q = p / cosine - centre; // on the tangent plane
        const float x = q.dot(right) + cell * float(columns) / 2, y = textHeight / 2 - q.dot(up);
        const bool ink = x >= 0 && y >= 0 && inked(text, int(x / cell), int(y / cell));
        return ink ? kNumberInk : kBallWhite;
    }
    return base;
}

uint32_t average(const std::vector<uint32_t>& samples)
{
    uint32_t sum[3] = {0, 0, 0};
    for (uint32_t s : samples)
        for (int c = 0; c < 3; ++c)
            sum[c] += (s >> (16 - 8 * c)) & 0xFF;
    const auto n = uint32_t(samples.size());
    return 0xFF000000 | ((sum[0] + n / 2) / n) << 16 | ((sum[1] + n / 2) / n) << 8 | ((sum[2] + n / 2) / n);
}

} // namespace

uint32_t poolBallColour(int number)
{
    static constexpr uint32_t kColours[9] = {
        kBallWhite, // the cue ball
        0xFFF5C211, // 1 yellow
        0xFF1B45B4, // 2 blue
        0xFFD22027, // 3 red
        0xFF5A2D91, // 4 purple
        0xFFF26B1D, // 5 orange
        0xFF138A4B, // 6 green
        0xFF7D1C22, // 7 maroon
        0xFF121212, // 8 black
    };
    if (number < 0 || number > 15)
        throw std::out_of_range("PoolData: no pool ball " + std::to_string(number));
    return kColours[number <= 8 ? number : number - 8];
}

CImage paintPoolBall(int number, uint32_t width)
{
    poolBallColour(number); // checks the number
    CImage image{width, width / 2, {}};
    image.pixels.resize(size_t(image.width) * image.height);
    constexpr int kSamples = 3; // per axis and texel
    std::vector<uint32_t> samples(kSamples * kSamples);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float u = (float(x) + (float(sx) + 0.5f) / kSamples) / float(image.width);
                    const float v = (float(y) + (float(sy) + 0.5f) / kSamples) / float(image.height);
                    samples[size_t(sy * kSamples + sx)] = colourAt(number, spherePointAt(u, v));
                }
            image.pixels[size_t(y) * image.width + x] = average(samples);
        }
    return image;
}

CImage paintPlainBall(uint32_t colour, uint32_t width)
{
    return {width, width / 2, std::vector<uint32_t>(size_t(width) * (width / 2), colour)};
}

} // namespace Tk3D::PoolData

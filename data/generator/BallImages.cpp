#include "data/generator/BallImages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/generator/BallModel.h"

namespace Tk3D::PoolData {

namespace {

// Digits drawn with a round pen along strokes, in a glyph box kGlyphWidth wide and 1 high (y
// downwards): each digit a few polylines, arcs given as points of a circle.
constexpr float kGlyphWidth = 0.6f, kGlyphGap = 0.12f, kPen = 0.17f;

struct CPoint2 {
    float x, y;
};
using CStroke = std::vector<CPoint2>;

// Points of the arc around (cx, cy) of radii (rx, ry) from angle a0 to a1 (degrees, y down, 0
// along +x, -90 at the top).
CStroke arc(float cx, float cy, float rx, float ry, float a0, float a1)
{
    CStroke out;
    const int steps = std::max(4, int(std::fabs(a1 - a0) / 10));
    for (int i = 0; i <= steps; ++i) {
        const float a = (a0 + (a1 - a0) * float(i) / float(steps)) * kPi / 180;
        out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return out;
}

CStroke joined(CStroke a, const CStroke& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<CStroke>& digitStrokes(int digit)
{
    static const std::vector<CStroke> kStrokes[10] = {
        {arc(0.3f, 0.5f, 0.22f, 0.42f, 0, 360)},
        {{{0.14f, 0.22f}, {0.34f, 0.08f}, {0.34f, 0.92f}}},
        {joined(arc(0.3f, 0.31f, 0.22f, 0.23f, 190, 360), arc(0.3f, 0.31f, 0.22f, 0.23f, 0, 40)),
         {{0.47f, 0.46f}, {0.08f, 0.92f}, {0.54f, 0.92f}}},
        {arc(0.29f, 0.29f, 0.2f, 0.21f, 200, 450), arc(0.29f, 0.7f, 0.23f, 0.22f, 270, 520)},
        {{{0.44f, 0.92f}, {0.44f, 0.08f}, {0.06f, 0.66f}, {0.58f, 0.66f}}},
        {joined({{0.52f, 0.08f}, {0.14f, 0.08f}, {0.1f, 0.46f}}, arc(0.3f, 0.66f, 0.24f, 0.26f, 230, 505))},
        {arc(0.3f, 0.67f, 0.23f, 0.25f, 0, 360), arc(0.5f, 0.62f, 0.44f, 0.54f, 250, 180)},
        {{{0.06f, 0.08f}, {0.56f, 0.08f}, {0.24f, 0.92f}}},
        {arc(0.3f, 0.29f, 0.19f, 0.21f, 0, 360), arc(0.3f, 0.7f, 0.23f, 0.22f, 0, 360)},
        {arc(0.3f, 0.33f, 0.23f, 0.25f, 0, 360), arc(0.1f, 0.38f, 0.44f, 0.54f, 70, 0)},
    };
    return kStrokes[digit];
}

float distanceToSegment(const CPoint2& p, const CPoint2& a, const CPoint2& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    const float t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f) : 0.0f;
    const float ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Whether the text's pen covers (x, y), in glyph units from the text's top left corner.
bool inked(const std::string& text, float x, float y)
{
    if (x < 0 || y < 0 || y > 1)
        return false;
    const int glyph = int(x / (kGlyphWidth + kGlyphGap));
    if (glyph >= int(text.size()))
        return false;
    const CPoint2 p{x - float(glyph) * (kGlyphWidth + kGlyphGap), y};
    for (const CStroke& stroke : digitStrokes(text[size_t(glyph)] - '0'))
        for (size_t i = 0; i + 1 < stroke.size(); ++i)
            if (distanceToSegment(p, stroke[i], stroke[i + 1]) <= kPen / 2)
                return true;
    return false;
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
    const float width = float(text.size()) * (kGlyphWidth + kGlyphGap) - kGlyphGap;
    // The number's height on the disc's tangent plane: one glyph unit.
    const float textHeight = 1.1f * std::tan(kDiscRadius);
    const CVector3f up(0, 1, 0);
    for (const CVector3f& centre : {CVector3f(0, 0, 1), CVector3f(0, 0, -1)}) {
        const float cosine = p.dot(centre);
        if (cosine < std::cos(kDiscRadius))
            continue;
        // Seen from outside, with +y up: right is up x (viewing direction) in the engine's
        // left-handed frame.
        const CVector3f right = up.cross(-centre);
        const CVector3f q = p / cosine - centre; // on the tangent plane
        const float x = q.dot(right) / textHeight + width / 2, y = 0.5f - q.dot(up) / textHeight;
        const bool ink = inked(text, x, y);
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

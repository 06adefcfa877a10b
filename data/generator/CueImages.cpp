/*
 * Paints the texture of a cue, with u running from the tip to the butt end and v once around it.
 * For every texel, paintCue asks cueColour for one colour, which first finds the section by u and
 * then, behind the joint, the pattern of the style. Grain and shimmer come from periodic noise, so
 * the image closes where v = 1 meets v = 0.
 */
#include "data/generator/CueImages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/generator/CueModel.h"
#include "data/generator/MeshData.h"
#include "data/generator/TableImages.h"
#include "engine/noise/Noise.h"

namespace Tk3D::PoolData {

namespace {

CColour shade(const CColour& c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

// Wood grain running along the cue: fine streaks around v, slowly drifting along u.
float cueGrain(float u, float v, float layer)
{
    // The 63 here and the 3 below are one less than the factors of v, 64 and 4. They have to
    // change together, or a seam shows along the cue.
    const float streaks = noise3Periodic(u * 6.0f, v * 64.0f, layer, 255, 63, 255);
    const float figure = noise3Periodic(u * 24.0f, v * 4.0f, layer + 3.0f, 255, 3, 255);
    return 0.1f * streaks + 0.06f * figure;
}

// A butt's point: a slim triangle pointing towards the tip, from the forearm's start at the
// wrap, centred at v = centre (around the cue).
bool inPoint(float u, float v, float centre, float halfWidth)
{
    using S = CCueSections;
    // Distance around the cue, taking the shorter way: v = 0.95 and centre 0.125 differ by 0.825,
    // which becomes 0.175.
    float dv = std::fabs(v - centre);
    dv = std::min(dv, 1.0f - dv);
    // The 0.02 ends the point just short of the joint's ring. Halfway along, a half width of 0.09
    // has shrunk to 0.045.
    const float along = (S::wrapStart - u) / (S::wrapStart - S::jointRing - 0.02f); // 0 at the wrap, 1 at the tip
    return along >= 0 && along <= 1 && dv <= halfWidth * (1.0f - along);
}

// The sections are tested in rising u, each test relying on the ones before it. Up to the joint
// all styles look the same.
CColour cueColour(CueStyle style, float u, float v)
{
    using S = CCueSections;
    const CColour chalk{0.16f, 0.34f, 0.62f}, ferrule{0.95f, 0.94f, 0.9f}, maple{0.88f, 0.74f, 0.52f};
    if (u < S::tip)
        return shade(chalk, 0.9f + 0.2f * noise3Periodic(u * 64, v * 32, 90.5f, 63, 31, 255));
    if (u < S::ferrule)
        return ferrule;
    if (u < S::joint)
        return shade(maple, 1.0f + cueGrain(u, v, 100.5f));

    const float ring = (u >= S::joint && u < S::jointRing) ? 1.0f : 0.0f;
    const bool inWrap = u >= S::wrapStart && u < S::wrapEnd;
    const bool nearWrapEdge = std::fabs(u - S::wrapStart) < 0.004f || std::fabs(u - S::wrapEnd) < 0.004f;
    // A linen wrap: fine diagonal threads.
    const float linen = 0.85f + 0.15f * std::sin((u * 900.0f + v * 40.0f) * kPi);
    switch (style) {
    case kCueClassic: {
        const CColour ebony{0.07f, 0.05f, 0.045f}, white{0.92f, 0.9f, 0.85f};
        // Tested before the wrap, because the edge lines reach 0.004 into it on both sides; the
        // other way round they would lose their inner half.
        if (ring > 0 || nearWrapEdge || u > 0.992f)
            return white;
        if (inWrap)
            return shade({0.1f, 0.1f, 0.1f}, linen);
        // Four points a quarter turn apart. At the wrap each is 0.18 wide, which leaves 0.07 of
        // ebony between neighbours.
        for (float centre : {0.125f, 0.375f, 0.625f, 0.875f})
            if (u < S::wrapStart && inPoint(u, v, centre, 0.09f))
                return shade(maple, 1.0f + cueGrain(u, v, 110.5f));
        return shade(ebony, 1.0f + 1.5f * cueGrain(u, v, 120.5f));
    }
    case kCueWhite: {
        const CColour pearl{0.93f, 0.93f, 0.95f}, blue{0.1f, 0.25f, 0.65f};
        if (ring > 0 || nearWrapEdge || std::fabs(u - 0.92f) < 0.006f)
            return blue;
        if (inWrap)
            return shade({0.55f, 0.56f, 0.58f}, linen);
        const float shimmer = noise3Periodic(u * 40.0f, v * 8.0f, 130.5f, 255, 7, 255);
        return shade(pearl, 0.97f + 0.06f * shimmer);
    }
    // Takes kCueCarved; paintCue has already refused any value that is not a style.
    default: {
        const CColour rosewood{0.42f, 0.14f, 0.08f}, brass{0.85f, 0.66f, 0.25f};
        if (ring > 0 || std::fabs(u - S::wrapStart) < 0.003f || std::fabs(u - S::wrapEnd) < 0.003f ||
            std::fabs(u - 0.96f) < 0.004f)
            return brass;
        if (inWrap)
            return shade({0.25f, 0.14f, 0.08f},
                         0.8f + 0.2f * std::fabs(noise3Periodic(u * 200, v * 32, 140.5f, 255, 31, 255)) * 4);
        // The rosewood darkens towards the butt.
        const float dark = 1.0f - 0.3f * (u - S::joint) / (1.0f - S::joint);
        // dark falls from 1 at the joint to 0.7 at u = 1.
        return shade(rosewood, dark * (1.0f + 2.0f * cueGrain(u, v, 150.5f)));
    }
    }
}

} // namespace

// Throws for an unknown style, which paintCue uses as its check before it allocates the image.
const char* cueImageName(CueStyle style)
{
    switch (style) {
    case kCueClassic:
        return "kiy_bg.dds";
    case kCueWhite:
        return "kiy_w.dds";
    case kCueCarved:
        return "kiy_rus.dds";
    default:
        throw std::out_of_range("PoolData: no such cue style");
    }
}

CImage paintCue(CueStyle style, uint32_t width, uint32_t height)
{
    cueImageName(style); // checks the style
    CImage image{width, height, {}};
    image.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Sampled at texel centres: with a width of 4, u is 0.125, 0.375, 0.625 and 0.875.
            const float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
            image.pixels[size_t(y) * width + x] = packColour(cueColour(style, u, v));
        }
    return image;
}

} // namespace Tk3D::PoolData

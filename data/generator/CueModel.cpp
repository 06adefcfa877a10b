#include "data/generator/CueModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tk3D::PoolData {

float cueRadiusAt(float t)
{
    using S = CCueSections;
    t = std::clamp(t, 0.0f, 1.0f);
    if (t <= S::ferrule) // the tip and ferrule are straight
        return kCueTipRadius;
    if (t <= S::joint) // the shaft's taper
        return kCueTipRadius + (kCueJointRadius - kCueTipRadius) * (t - S::ferrule) / (S::joint - S::ferrule);
    return kCueJointRadius + (kCueButtRadius - kCueJointRadius) * (t - S::joint) / (1.0f - S::joint);
}

CMesh buildCueModel()
{
    using S = CCueSections;
    constexpr int kSides = 20;
    // Rings of the lathe: every section edge twice (a crisp change of image), and enough between
    // them for a smooth taper.
    std::vector<float> rings = {0.0f, S::tip, S::ferrule};
    for (float t = 0.05f; t < 1.0f; t += 0.05f)
        rings.push_back(t);
    for (float t : {S::joint, S::jointRing, S::wrapStart, S::wrapEnd, S::butt})
        rings.push_back(t);
    std::sort(rings.begin(), rings.end());
    rings.erase(std::unique(rings.begin(), rings.end(), [](float a, float b) { return std::fabs(a - b) < 1e-4f; }),
                rings.end());

    CMesh cue;
    // The slope of the side, for normals that lean towards the tip as the cue widens.
    const float slope = (kCueButtRadius - kCueTipRadius);
    const auto ring = [&](float t) {
        const uint16_t first = uint16_t(cue.vertices.size());
        const float r = cueRadiusAt(t);
        for (int i = 0; i <= kSides; ++i) {
            const float a = 2 * kPi * float(i) / kSides;
            const CVector3f out(std::cos(a), std::sin(a), 0);
            const CVector3f normal = (out + CVector3f(0, 0, -slope)).normalized();
            cue.vertex({out * r + CVector3f(0, 0, -t), normal, t, float(i) / kSides});
        }
        return first;
    };
    uint16_t previous = ring(rings.front());
    for (size_t k = 1; k < rings.size(); ++k) {
        const uint16_t next = ring(rings[k]);
        for (int i = 0; i < kSides; ++i) {
            const float mid = 2 * kPi * (float(i) + 0.5f) / kSides;
            const CVector3f out(std::cos(mid), std::sin(mid), 0);
            cue.triangle(uint16_t(previous + i), uint16_t(previous + i + 1), uint16_t(next + i), out, 0);
            cue.triangle(uint16_t(previous + i + 1), uint16_t(next + i + 1), uint16_t(next + i), out, 0);
        }
        previous = next;
    }
    // The tip's dome and the butt's cap, in the images of their sections.
    // The tip's dome bulges towards +z, the butt's end is flat.
    const auto cap = [&](float t, float bulge, float u) {
        const float r = cueRadiusAt(t), z = -t + bulge;
        const CVector3f facing(0, 0, t == 0 ? 1.0f : -1.0f);
        const uint16_t centre = cue.vertex({{0, 0, z}, facing, u, 0.5f});
        const uint16_t first = uint16_t(cue.vertices.size());
        for (int i = 0; i <= kSides; ++i) {
            const float a = 2 * kPi * float(i) / kSides;
            const CVector3f out(std::cos(a), std::sin(a), 0);
            cue.vertex({out * r + CVector3f(0, 0, -t), (out * 0.5f + facing).normalized(), u, float(i) / kSides});
        }
        for (int i = 0; i < kSides; ++i)
            cue.triangle(centre, uint16_t(first + i), uint16_t(first + i + 1), facing, 0);
    };
    cap(0.0f, 0.002f, S::tip / 2);
    cap(1.0f, 0.0f, 0.998f);
    return cue;
}

} // namespace Tk3D::PoolData

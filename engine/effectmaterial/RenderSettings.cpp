/*
 * Turns the four settings into ordered lists of Direct3D render states and takes two per-object
 * decisions from a frame's determinant. For checked settings the apply and restore lists rest on
 * the same conditions, so a state that one changes is put back by the other. It goes back to a
 * fixed default, not to the value the device held before. The list builders report no errors,
 * which is why the check has to come first.
 */
#include "engine/effectmaterial/RenderSettings.h"

#include <cmath>

namespace Tk3D {

namespace {

struct BlendPair {
    uint32_t source;
    uint32_t destination;
};

// Indexed by blendMode - 2.
constexpr BlendPair kBlendTable[] = {
    {rs::BlendSrcAlpha, rs::BlendOne},
    {rs::BlendZero, rs::BlendSrcColor},
    {rs::BlendZero, rs::BlendInvSrcColor},
};

bool blends(const RenderSettings& s)
{
    return s.blendMode > 1;
}

bool setsCull(const RenderSettings& s)
{
    // Counter-clockwise is the default and needs no state. The handedness codes are left out too,
    // because their mode is only known per object.
    return s.cullMode == rs::CullNone || s.cullMode == rs::CullClockwise;
}

} // namespace

std::string checkRenderSettings(const RenderSettings& s)
{
    if (s.blendMode > 4)
        return "Blend mode " + std::to_string(s.blendMode) + " is not supported";
    const bool plainCull = s.cullMode >= rs::CullNone && s.cullMode <= rs::CullCounterClockwise;
    const bool handedness = s.cullMode == kCullByHandedness || s.cullMode == kCullByHandedness + 1;
    if (!plainCull && !handedness)
        return "Cull mode " + std::to_string(s.cullMode) + " is not supported";
    return {};
}

std::vector<RenderStateValue> restoreStates(const RenderSettings& s, bool hasMaterial)
{
    std::vector<RenderStateValue> states;
    if (!hasMaterial)
        states.push_back({rs::Lighting, 1});
    else if (s.normalizeMode == 1)
        states.push_back({rs::NormalizeNormals, 0});
    if (blends(s)) {
        states.push_back({rs::SrcBlend, rs::BlendSrcAlpha});
        states.push_back({rs::DestBlend, rs::BlendInvSrcAlpha});
    }
    if (setsCull(s))
        states.push_back({rs::CullMode, rs::CullCounterClockwise});
    if (s.fillMode != rs::FillSolid)
        states.push_back({rs::FillMode, rs::FillSolid});
    return states;
}

std::vector<RenderStateValue> applyStates(const RenderSettings& s, bool hasMaterial)
{
    std::vector<RenderStateValue> states;
    if (!hasMaterial)
        states.push_back({rs::Lighting, 0});
    else if (s.normalizeMode == 1)
        states.push_back({rs::NormalizeNormals, 1});
    // The upper bound keeps the index inside the three table entries; mode 3 picks entry 1, zero
    // and source colour.
    if (blends(s) && s.blendMode <= 4) {
        const BlendPair& pair = kBlendTable[s.blendMode - 2];
        states.push_back({rs::SrcBlend, pair.source});
        states.push_back({rs::DestBlend, pair.destination});
    }
    if (s.fillMode != rs::FillSolid)
        states.push_back({rs::FillMode, s.fillMode});
    if (setsCull(s))
        states.push_back({rs::CullMode, s.cullMode});
    return states;
}

uint32_t handednessCullMode(uint32_t cullMode, float determinant, uint32_t counterClockwise, uint32_t clockwise)
{
    const uint32_t pair[2] = {counterClockwise, clockwise};
    // The low bit is k. With k 0 and determinant -1 the result is pair[1], the clockwise mode.
    const uint32_t k = (cullMode - kCullByHandedness) & 1u;
    return determinant >= 0.0f ? pair[k] : pair[1 - k];
}

bool isScaled(float determinant)
{
    // A pure mirror, determinant -1, counts as unscaled; uniform scale 2 gives 8 and is scaled.
    return std::fabs(std::fabs(determinant) - 1.0f) >= 2.384185791015625e-7f;
}

} // namespace Tk3D

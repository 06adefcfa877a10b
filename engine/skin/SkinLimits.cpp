/*
 * Turns device capabilities into the limits that decide which faces the device can blend, and one
 * batch's matrix count into its vertex-blend render states.
 */
#include "engine/skin/SkinLimits.h"

#include <algorithm>

#include "platform/d3dx_skin/BlendedMesh.h"

namespace Tk3D {

CSkinLimits skinLimits(bool softwareVertexProcessing, uint32_t maxVertexBlendMatrices,
                       uint32_t maxVertexBlendMatrixIndex, uint32_t boneCount)
{
    CSkinLimits limits;
    limits.blendLimit = softwareVertexProcessing ? 0 : std::min(maxVertexBlendMatrices, kMaxBlendMatrices);
    if (maxVertexBlendMatrixIndex != 0) {
        // Widened to 64 bits so that an index of 0xFFFFFFFF does not wrap to 0; an index of 255
        // gives 128, and with 40 bones a palette of 40.
        const uint64_t half = (uint64_t(maxVertexBlendMatrixIndex) + 1) / 2;
        const uint64_t palette = std::min<uint64_t>(half, boneCount);
        limits.paletteSize = palette < 6 ? 0 : uint32_t(palette);
    }
    return limits;
}

CBlendStates blendStates(int32_t indexedInfluences, uint32_t boneSlots)
{
    if (indexedInfluences > 0)
        return {indexedInfluences == 1 ? kVertexBlendZeroWeights : uint32_t(indexedInfluences - 1), true};
    return {boneSlots > 1 ? boneSlots - 1 : kVertexBlendDisable, false};
}

} // namespace Tk3D

// What the device can blend of a skinned mesh: the most bones a face (plain blending) or a vertex
// (indexed blending) may have for the fixed-function pipeline to deform it, and the palette of
// indexed blending.
#pragma once

#include <cstdint>

namespace Tk3D {

struct CSkinLimits {
    uint32_t blendLimit = 0;  // 0: every face with bones is skinned on the processor
    uint32_t paletteSize = 0; // non-zero: indexed vertex blending with this many matrices

    bool indexed() const { return paletteSize != 0; }
};

// blendLimit: 0 for a device created with software vertex processing, else the device's
// MaxVertexBlendMatrices (at most four, all the pipeline blends). paletteSize: half of
// MaxVertexBlendMatrixIndex + 1, at most the bone count, and 0 when that is less than six.
CSkinLimits skinLimits(bool softwareVertexProcessing, uint32_t maxVertexBlendMatrices,
                       uint32_t maxVertexBlendMatrixIndex, uint32_t boneCount);

// The blend render states for drawing one bone combination: D3DRS_VERTEXBLEND and
// D3DRS_INDEXEDVERTEXBLENDENABLE. With indexed blending (indexedInfluences > 0) the device blends
// that many matrices per vertex, picked by the vertex's palette slots (one influence is
// D3DVBF_0WEIGHTS, which still reads the slot); with plain blending it blends the combination's
// boneSlots matrices (one slot needs no blending: D3DVBF_DISABLE, world matrix 0 alone).
struct CBlendStates {
    uint32_t vertexBlend = 0;
    bool indexed = false;
};
CBlendStates blendStates(int32_t indexedInfluences, uint32_t boneSlots);

// D3DVBF_DISABLE and D3DVBF_0WEIGHTS.
constexpr uint32_t kVertexBlendDisable = 0;
constexpr uint32_t kVertexBlendZeroWeights = 256;

} // namespace Tk3D

// What a texture map records for one sampler stage, decided from its settings alone: the states of
// its apply block (its own values) and of its restore block (the engine defaults of exactly the
// states it changes), and the texture transform of maps whose coordinates the device generates.
// Portable; state and value numbers are Direct3D's (D3DSAMPLERSTATETYPE, D3DTEXTURESTAGESTATETYPE,
// D3DTEXTUREFILTERTYPE, D3DTEXTUREADDRESS, D3DTEXTURETRANSFORMFLAGS), checked against the
// platform's headers where the device code records them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D {

// The settings of a texture map that shape its stage states. The defaults are a new map's.
struct TextureMapSettings {
    uint32_t magFilter = 3; // anisotropic
    uint32_t minFilter = 3;
    uint32_t mipFilter = 2; // linear
    uint32_t wrapU = 1;     // wrap
    uint32_t wrapV = 1;
    uint32_t coordTransformFlags = 0; // disabled
    // Bits 0-23: the stage's texture-coordinate index (a coordinate set, optionally with a
    // generation mode in bits 16-19). Bits 24-27: 0 coordinates used as they are, 1 generated
    // coordinates transformed as positions, other values as directions (translation dropped).
    // Bits 28-31: non-zero takes generated coordinates into world space, zero into the drawn
    // node's space.
    uint32_t coordSource = 0;
    uint32_t borderColour = 0; // used by address mode 4 (border)

    bool operator==(const TextureMapSettings&) const = default;
};

// The filters the engine sets on every stage when the device's objects are restored: the best
// the device supports.
struct BestFilters {
    uint32_t mag = 3;
    uint32_t min = 3;
    uint32_t mip = 2;
};

namespace SamplerStateType {
constexpr uint32_t AddressU = 1;
constexpr uint32_t AddressV = 2;
constexpr uint32_t BorderColour = 4;
constexpr uint32_t MagFilter = 5;
constexpr uint32_t MinFilter = 6;
constexpr uint32_t MipFilter = 7;
} // namespace SamplerStateType

namespace StageStateType {
constexpr uint32_t TexCoordIndex = 11;
constexpr uint32_t TextureTransformFlags = 24;
} // namespace StageStateType

constexpr uint32_t kAddressWrap = 1;
constexpr uint32_t kAddressBorder = 4;
constexpr uint32_t kTransformCount3 = 3;

struct StageState {
    enum Kind : uint8_t { Sampler, Stage };
    Kind kind;
    uint32_t state;
    uint32_t value;

    bool operator==(const StageState&) const = default;
};

struct StageBlockPlan {
    std::vector<StageState> restore; // empty: no restore block is kept
    std::vector<StageState> apply;   // recorded even when empty
};

// Coordinates the device generates: CoordSource of 0x1000000 or more.
constexpr bool hasGeneratedCoords(uint32_t coordSource)
{
    return coordSource >= 0x1000000u;
}

// The two blocks of a map on `stage`. A filter is recorded only when it is below the device's
// best (so a map never raises a filter), an address mode only when it is not wrap, the border
// colour when either address mode is border, the coordinate index when it differs from the stage
// number, and the transform flags when they are set or the coordinates are generated (then as
// three-component transforms).
StageBlockPlan planStageBlocks(const TextureMapSettings& map, const BestFilters& best, uint32_t stage);

// The texture transform of a map with generated coordinates for one drawn node. `cameraToNode` is
// the camera-to-node matrix of the node's frame (of no frame, the camera's world matrix, when the
// map works in world space), null when there is none. Unless CoordSource bits 24-27 equal 1 its
// translation row is dropped; with transform flags set it is followed by the map's own transform.
// Without a matrix the result is the map's transform with flags set, else the identity.
CMatrix generatedCoordTransform(const CMatrix* cameraToNode, uint32_t coordSource, uint32_t coordTransformFlags,
                                const CMatrix& textureTransform);

// Whether the generated coordinates are taken into world space (CoordSource bits 28-31).
constexpr bool generatesInWorldSpace(uint32_t coordSource)
{
    return (coordSource >> 28) != 0;
}

} // namespace Tk3D

// The four render settings of an effect material and what they make of the device's render
// states: the states recorded into the material's apply and restore blocks, the blend table, and
// the per-object cull mode chosen by the handedness of an object's frame. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D {

// Render state numbers and values as Direct3D 9 defines them.
namespace rs {
constexpr uint32_t FillMode = 8;
constexpr uint32_t SrcBlend = 19;
constexpr uint32_t DestBlend = 20;
constexpr uint32_t CullMode = 22;
constexpr uint32_t Lighting = 137;
constexpr uint32_t NormalizeNormals = 143;

constexpr uint32_t BlendZero = 1, BlendOne = 2, BlendSrcColor = 3, BlendInvSrcColor = 4, BlendSrcAlpha = 5,
                   BlendInvSrcAlpha = 6;
constexpr uint32_t CullNone = 1, CullClockwise = 2, CullCounterClockwise = 3;
constexpr uint32_t FillSolid = 3;
} // namespace rs

// Cull by the handedness of each object: 0x10000 + k, k 0 or 1.
constexpr uint32_t kCullByHandedness = 0x10000;

struct RenderSettings {
    uint32_t blendMode = 0;     // 0, 1: untouched; 2, 3, 4: the blend table
    uint32_t fillMode = 3;      // a D3DFILLMODE; 3 sets nothing
    uint32_t cullMode = 3;      // 1, 2, 3 (sets nothing), or kCullByHandedness + 0 or 1
    uint32_t normalizeMode = 0; // 1: always; 3: per object when its scale is not 1
};

struct RenderStateValue {
    uint32_t state;
    uint32_t value;
    bool operator==(const RenderStateValue&) const = default;
};

// Empty when the blend and cull codes are ones the material knows; otherwise the text of the
// error, naming the refused code.
std::string checkRenderSettings(const RenderSettings& settings);

// The states the restore block records (the engine defaults of what the apply block changes), in
// recording order. Empty means the material needs no restore block. The settings must have passed
// checkRenderSettings.
std::vector<RenderStateValue> restoreStates(const RenderSettings& settings, bool hasMaterial);
// The states the apply block records, in recording order.
std::vector<RenderStateValue> applyStates(const RenderSettings& settings, bool hasMaterial);

// The cull mode for an object whose frame maps to camera space with determinant `determinant`,
// given a handedness cull setting (kCullByHandedness + k) and the device's counter-clockwise and
// clockwise cull modes.
uint32_t handednessCullMode(uint32_t cullMode, float determinant, uint32_t counterClockwise, uint32_t clockwise);

// Whether an object whose frame has this determinant is scaled, so that its normals need
// normalising.
bool isScaled(float determinant);

} // namespace Tk3D

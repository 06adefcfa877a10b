// How the effect material binds one effect parameter: an engine semantic matched by name, type and
// shape, or, for a parameter without a semantic, the named table it is looked up in. Also the
// pass stepping of a begun effect and the light counts handed to an effect. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Tk3D {

enum class ParamType {
    Float,
    Int,
    Bool,
    String,
    Texture,
    Texture1D,
    Texture2D,
    Texture3D,
    TextureCube,
    Sampler,
    Sampler1D,
    Sampler2D,
    Sampler3D,
    SamplerCube,
    Other,
};

// Rows and columns of one element; elements is 0 for a parameter that is no array.
struct ParamShape {
    ParamType type = ParamType::Other;
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t elements = 0;
};

enum class EngineSemantic : uint32_t {
    XformFromCamera,
    XformToCamera,
    XformProjection,
    FogDensity,
    MtlDiffuse,
    MtlAmbient,
    MtlEmissive,
    MtlSpecular,
    MtlPower,
    LightsNumber,
    LightsTotalNumber,
    LightsAmbient,
    LightsDiffuse,
    LightsSpecular,
    LightsDirection,
    LightsPosition,
    LightsAttenuation,
    LightsCone,
    LightsXFormToCamera,
    LightsXFormFromCamera,
    LightsDeviceID,
    LightsTotalDiffuse,
    LightsTotalAmbient,
    XformCameraToWorld, // the active camera's frame to world space, whatever the object's frame
    Count,
};
constexpr std::size_t kEngineSemanticCount = std::size_t(EngineSemantic::Count);

// The engine semantic a parameter of this shape claims with this semantic name (compared without
// regard to case), or none.
std::optional<EngineSemantic> matchEngineSemantic(std::string_view semantic, const ParamShape& shape);
std::string_view engineSemanticName(EngineSemantic semantic);

// The arrays whose declared element count is the light capacity.
bool isLightArray(EngineSemantic semantic);

enum class NamedBinding {
    Float,
    Float3,
    Float4,
    Matrix,
    Texture,
    Nothing,  // accepted, nothing bound (samplers)
    Rejected, // the technique cannot be bound
};

// The table a parameter without semantic is bound from.
NamedBinding classifyByName(const ParamShape& shape);

// The light capacity of an effect whose light arrays declare these element counts: the smallest,
// so no array is written past its end; 0 without light arrays.
uint32_t lightCapacity(const std::vector<uint32_t>& declaredElements);

// The values written to lightsTotalNumber when it declares `elements` elements (0: no array, one
// value). counts are the per-kind light counts, total the number of lights written.
std::vector<int> totalNumberValues(const std::array<int, 3>& counts, int total, uint32_t elements);

// One step of the pass walk of a begun effect with `count` passes and pass index `index`
// (updated): whether to end the pass before and which pass to begin (-1: none), and the result.
struct PassStep {
    bool result = false;
    bool endPrevious = false;
    int beginPass = -1;
};
PassStep stepPass(int count, int& index);

} // namespace Tk3D

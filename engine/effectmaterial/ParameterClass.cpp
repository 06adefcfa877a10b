/*
 * Decides from a parameter's type and shape how it gets its value. Binding asks
 * matchEngineSemantic about a parameter that carries a semantic and classifyByName about one that
 * does not; a semantic counts only when the shape fits as well as the name. lightCapacity and
 * totalNumberValues turn declared array lengths into the light limit and the counts handed to the
 * effect, and stepPass moves a pass loop on by one step. No state is kept between calls: stepPass
 * changes the index its caller owns.
 */
#include "engine/effectmaterial/ParameterClass.h"

#include <algorithm>
#include <cctype>

#include "engine/core/NameCompare.h"

namespace Tk3D {

namespace {

// Indexed by EngineSemantic, so the order must follow the enum: a swapped pair would bind
// parameters to the wrong values without an error.
constexpr std::string_view kNames[kEngineSemanticCount] = {
    "xformFromCamera",   "xformToCamera",      "xformProjection",     "fogDensity",
    "mtlDiffuse",        "mtlAmbient",         "mtlEmissive",         "mtlSpecular",
    "mtlPower",          "lightsNumber",       "lightsTotalNumber",   "lightsAmbient",
    "lightsDiffuse",     "lightsSpecular",     "lightsDirection",     "lightsPosition",
    "lightsAttenuation", "lightsCone",         "lightsXFormToCamera", "lightsXFormFromCamera",
    "lightsDeviceID",    "lightsTotalDiffuse", "lightsTotalAmbient",  "xformCameraToWorld",
};

bool isScalar(const ParamShape& s)
{
    return s.rows == 1 && s.columns == 1;
}

bool isVector(const ParamShape& s, uint32_t n)
{
    return (s.rows == 1 && s.columns == n) || (s.rows == n && s.columns == 1);
}

bool isMatrix4x4(const ParamShape& s)
{
    return s.rows == 4 && s.columns == 4;
}

std::optional<EngineSemantic> firstOf(std::string_view semantic, std::initializer_list<EngineSemantic> candidates)
{
    for (EngineSemantic c : candidates)
        if (equalsIgnoringCase(semantic, engineSemanticName(c)))
            return c;
    return std::nullopt;
}

} // namespace

std::string_view engineSemanticName(EngineSemantic semantic)
{
    return semantic < EngineSemantic::Count ? kNames[std::size_t(semantic)] : std::string_view();
}

std::optional<EngineSemantic> matchEngineSemantic(std::string_view semantic, const ParamShape& s)
{
    using E = EngineSemantic;
    // Elements is not tested, so arrays and single values match alike. mtlPower on a float4 finds
    // no candidate, and bindParameter then throws.
    if (s.type == ParamType::Int) {
        if (!isScalar(s))
            return std::nullopt;
        return firstOf(semantic, {E::LightsNumber, E::LightsTotalNumber, E::LightsDeviceID});
    }
    if (s.type != ParamType::Float)
        return std::nullopt;
    if (isMatrix4x4(s))
        return firstOf(semantic, {E::XformFromCamera, E::XformToCamera, E::XformProjection, E::LightsXFormToCamera,
                                  E::LightsXFormFromCamera, E::XformCameraToWorld});
    if (isScalar(s))
        return firstOf(semantic, {E::FogDensity, E::MtlPower});
    // A miss falls through, because a float4 also fits the material colours tested at the end.
    if (isVector(s, 4)) {
        if (auto m = firstOf(semantic, {E::LightsAmbient, E::LightsDiffuse, E::LightsSpecular, E::LightsDirection,
                                        E::LightsPosition, E::LightsAttenuation, E::LightsCone}))
            return m;
    }
    if (isVector(s, 3)) {
        if (auto m = firstOf(semantic, {E::LightsTotalDiffuse, E::LightsTotalAmbient}))
            return m;
    }
    if (isVector(s, 3) || isVector(s, 4))
        return firstOf(semantic, {E::MtlDiffuse, E::MtlAmbient, E::MtlEmissive, E::MtlSpecular});
    return std::nullopt;
}

bool isLightArray(EngineSemantic s)
{
    // LightsNumber and LightsTotalNumber stay out, since their elements are counts and not one
    // entry per light.
    switch (s) {
    case EngineSemantic::LightsAmbient:
    case EngineSemantic::LightsDiffuse:
    case EngineSemantic::LightsSpecular:
    case EngineSemantic::LightsDirection:
    case EngineSemantic::LightsPosition:
    case EngineSemantic::LightsAttenuation:
    case EngineSemantic::LightsCone:
    case EngineSemantic::LightsXFormToCamera:
    case EngineSemantic::LightsXFormFromCamera:
    case EngineSemantic::LightsDeviceID:
        return true;
    default:
        return false;
    }
}

NamedBinding classifyByName(const ParamShape& s)
{
    switch (s.type) {
    case ParamType::Float:
        if (isScalar(s))
            return NamedBinding::Float;
        if (isVector(s, 3))
            return NamedBinding::Float3;
        if (isVector(s, 4))
            return NamedBinding::Float4;
        if (isMatrix4x4(s))
            return NamedBinding::Matrix;
        return NamedBinding::Rejected;
    case ParamType::Texture:
    case ParamType::Texture2D:
        // Elements is 0 for a parameter that is not an array; texture arrays are refused.
        return s.elements == 0 ? NamedBinding::Texture : NamedBinding::Rejected;
    case ParamType::Sampler:
    case ParamType::Sampler2D:
    case ParamType::Sampler3D:
    case ParamType::SamplerCube:
        return NamedBinding::Nothing;
    default:
        return NamedBinding::Rejected;
    }
}

uint32_t lightCapacity(const std::vector<uint32_t>& declaredElements)
{
    // An empty list has no minimum to read. A light semantic on a parameter that is no array
    // declares 0, so the capacity is 0 and beginFixedFunction skips writeLights.
    if (declaredElements.empty())
        return 0;
    return *std::min_element(declaredElements.begin(), declaredElements.end());
}

std::vector<int> totalNumberValues(const std::array<int, 3>& c, int total, uint32_t elements)
{
    if (elements == 0)
        return {total};
    // Counts 2, 1 and 1 with total 4 give {4, 3, 3, 2}; with elements 2 only {4, 3} is returned,
    // and more than 4 elements still yield four values.
    const std::vector<int> all = {total, c[0] + c[1], c[0] + c[2], c[1] + c[2]};
    return std::vector<int>(all.begin(), all.begin() + std::min<uint32_t>(elements, 4));
}

// With count 2 and index 0, successive calls move the index to 1, 2, 3, 4, 3, 4; result is set
// true on reaching 1, 2 and 4. endPrevious stays false for pass 0, which has no pass before it.
PassStep stepPass(int count, int& index)
{
    PassStep step;
    if (index < 0)
        return step; // no effect begun
    if (index < count) {
        step.endPrevious = index > 0;
        step.beginPass = index;
        ++index;
        step.result = true;
    } else if (index == count) {
        index = count + 1;
    } else if (index == count + 1) {
        index = count + 2;
        step.result = true;
    } else {
        index = count + 1;
    }
    return step;
}

} // namespace Tk3D

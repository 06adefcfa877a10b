// The parsed form of an effect: parameters, techniques, passes, state assignments and shaders as
// plain data. The text parser produces it, the compiled form stores it, and the Direct3D effect
// object is built from it. Enumerations carry the numeric values Direct3D and D3DX use, so the
// device layer passes them on unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D::Fx {

// Same numbering as D3DXPARAMETER_CLASS.
enum class ParamClass : uint32_t { Scalar = 0, Vector, MatrixRows, MatrixColumns, Object, Struct };

// Same numbering as D3DXPARAMETER_TYPE.
enum class ParamType : uint32_t {
    Void = 0,
    Bool,
    Int,
    Float,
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
    PixelShader,
    VertexShader
};

inline bool isNumeric(ParamType t)
{
    return t == ParamType::Bool || t == ParamType::Int || t == ParamType::Float;
}
inline bool isTexture(ParamType t)
{
    return t >= ParamType::Texture && t <= ParamType::TextureCube;
}
inline bool isSampler(ParamType t)
{
    return t >= ParamType::Sampler && t <= ParamType::SamplerCube;
}

// What a state assignment sets on the device.
enum class StateKind : uint32_t {
    RenderState = 0, // code: D3DRENDERSTATETYPE
    SamplerState,    // code: D3DSAMPLERSTATETYPE, index: sampler
    TextureStage,    // code: D3DTEXTURESTAGESTATETYPE, index: stage
    Texture,         // index: stage; value: texture parameter
    Sampler,         // index: sampler; value: sampler parameter (its states are applied)
    VertexShader,    // value: shader
    PixelShader,
    Transform,      // code: D3DTRANSFORMSTATETYPE (index already added)
    LightEnable,    // index: light
    Light,          // code: LightField, index: light
    Material,       // code: MaterialField
    VertexConstant, // index: first float register
    PixelConstant,
    Count
};

// How the value of a state assignment is read.
enum class ValueKind : uint32_t {
    Dword = 0,  // integer or enumeration name; floats convert
    Float,      // stored as the float's bits
    Color,      // D3DCOLOR; an integer, or a float4 packed as ARGB
    Vector,     // up to four floats
    Matrix,     // sixteen floats
    Floats,     // any number of floats (shader constants)
    TextureRef, // a texture parameter
    SamplerRef, // a sampler parameter
    Shader      // a shader of the effect
};

enum class LightField : uint32_t {
    Type = 0,
    Diffuse,
    Specular,
    Ambient,
    Position,
    Direction,
    Range,
    Falloff,
    Attenuation0,
    Attenuation1,
    Attenuation2,
    Theta,
    Phi
};
enum class MaterialField : uint32_t { Diffuse = 0, Ambient, Specular, Emissive, Power };

struct StateAssignment {
    StateKind kind = StateKind::RenderState;
    ValueKind valueKind = ValueKind::Dword;
    uint32_t code = 0;
    uint32_t index = 0;
    std::vector<uint32_t> literal; // Dword/Color: one value; Float: float bits; Vector/Matrix/Floats: float bits
    int32_t parameter = -1;        // top-level parameter supplying the value, or -1 for a literal
    int32_t shader = -1;           // ValueKind::Shader: index into EffectData::shaders, -1 for null
    uint32_t line = 0;             // for messages
};

// A parameter or an annotation. Numeric values are 32-bit components in row order: a
// rows x columns block per element (bools are 0 or 1 as 32-bit integers).
struct Parameter {
    std::string name;
    std::string semantic;
    ParamClass cls = ParamClass::Scalar;
    ParamType type = ParamType::Float;
    uint32_t rows = 1;
    uint32_t columns = 1;
    uint32_t elements = 0; // 0: not an array
    uint32_t flags = 0;    // D3DX_PARAMETER_SHARED / LITERAL / ANNOTATION
    char registerSet = 0;  // 'c', 'i', 'b', 's' when bound with register(...); 0 otherwise
    uint32_t registerIndex = 0;
    std::vector<uint32_t> value; // numeric initial value (components of all elements)
    std::string text;            // string value
    std::vector<Parameter> annotations;
    std::vector<StateAssignment> samplerStates; // sampler_state { ... }

    uint32_t componentsPerElement() const { return rows * columns; }
    uint32_t elementCount() const { return elements ? elements : 1; }
    uint32_t componentCount() const { return isNumeric(type) ? componentsPerElement() * elementCount() : 0; }
};

struct Pass {
    std::string name;
    std::vector<Parameter> annotations;
    std::vector<StateAssignment> states;
};

struct Technique {
    std::string name;
    std::vector<Parameter> annotations;
    std::vector<Pass> passes;
};

enum class ShaderKind : uint32_t { Assembly = 0, Compiled };

struct Shader {
    ShaderKind kind = ShaderKind::Assembly;
    bool pixel = false;
    std::string profile; // compiled: vs_2_0, ps_1_1 ...
    std::string entry;   // compiled: function name
    std::string source;  // assembly text, or the function-only source for the compiler
    std::string file;    // where it was written, for messages
    uint32_t line = 0;
    std::vector<uint32_t> code; // shader tokens, once assembled or compiled
};

struct EffectData {
    std::vector<Parameter> parameters;
    std::vector<Technique> techniques;
    std::vector<Shader> shaders;
};

// The constant registers an assembly shader reads or writes, by set ('c', 'i', 'b', 's'): used to
// decide which register-bound parameters feed it.
struct RegisterUse {
    std::vector<uint32_t> c, i, b, s;
    bool uses(char set, uint32_t first, uint32_t count) const;
};
RegisterUse scanAssemblyRegisters(const std::string& text);

// Number of registers a parameter occupies in its register set.
uint32_t registerCount(const Parameter& p);

} // namespace Tk3D::Fx

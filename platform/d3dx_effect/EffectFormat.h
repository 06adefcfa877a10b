// Effect descriptions, portable part: reads effect text (.fx) and the compiled form into EffectData
// and writes the compiled form. The device layer (D3DXEffect_win.h) builds ID3DXEffect objects on it.
//
// Supported effect text:
//   - parameters of type bool/int/float/half/double (scalars, vectors N, matrices RxC, vector,
//     matrix), string, texture, texture1D/2D/3D/CUBE, sampler, sampler1D/2D/3D/CUBE (with
//     sampler_state { ... }), VertexShader and PixelShader; one-dimensional arrays; modifiers
//     uniform, const, extern, shared, row_major, column_major; a semantic and/or register(cN|iN|bN|sN);
//     annotations < type name = value; ... >; initial values as numbers, { lists }, constructors
//     such as float4(...), true/false, strings;
//   - static variables, structures and functions, passed on to the shader compiler;
//   - techniques and passes with annotations; pass states: render states, sampler states
//     (Name[n]), texture-stage states, Texture[n], Sampler[n], VertexShader, PixelShader,
//     WorldTransform[n], ViewTransform, ProjectionTransform, TextureTransform[n], LightEnable[n],
//     Light<Field>[n], Material<Field>, VertexShaderConstantF[n], PixelShaderConstantF[n]; values
//     as value names (a | b), numbers, lists, or a parameter written <name>, (name) or name;
//   - shaders as asm { ... } or compile <profile> <function>() (no arguments);
//   - #include "..." and <...>, object-like #define, #undef, #if/#ifdef/#ifndef/#elif/#else/#endif
//     with defined(), integer arithmetic and comparisons, #error; #pragma and #line are ignored.
// Not supported: function-like macros, struct-typed parameters, multi-dimensional arrays, several
// declarators in one declaration, shader functions with arguments, expressions in state values.
#pragma once

#include "platform/d3dx_effect/CompiledEffect.h"
#include "platform/d3dx_effect/EffectData.h"
#include "platform/d3dx_effect/Preprocessor.h"
#include "platform/d3dx_effect/Token.h"

#include <string>

namespace Tk3D::Fx {

// Preprocesses and parses effect text. Throws EffectError ("file(line): error: message").
EffectData parseEffectText(const std::string& text, const std::string& fileName, const Definitions& defines,
                           IncludeHandler* includes);

} // namespace Tk3D::Fx

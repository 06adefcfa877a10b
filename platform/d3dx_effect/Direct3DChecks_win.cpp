// The parameter classes and types of the portable effect description, numbered as D3DX numbers
// them, checked against the platform's own header.
#include <d3dx9.h>

#include "platform/d3dx_effect/EffectData.h"

namespace Tk3D::Fx {

// These assertions produce no code; a mismatch stops the build. Swapping MatrixRows and
// MatrixColumns, for example, would fail here rather than surface later as transposed matrices.
static_assert(uint32_t(ParamClass::Scalar) == D3DXPC_SCALAR);
static_assert(uint32_t(ParamClass::Vector) == D3DXPC_VECTOR);
static_assert(uint32_t(ParamClass::MatrixRows) == D3DXPC_MATRIX_ROWS);
static_assert(uint32_t(ParamClass::MatrixColumns) == D3DXPC_MATRIX_COLUMNS);
// Object is 4 and Struct 5 in D3DX, so the compiled form's reader, which refuses classes above
// Object, turns structs away.
static_assert(uint32_t(ParamClass::Object) == D3DXPC_OBJECT);
static_assert(uint32_t(ParamClass::Struct) == D3DXPC_STRUCT);

// The same numbers are written into the compiled form as plain words, so renumbering a type would
// also change the meaning of existing data.
static_assert(uint32_t(ParamType::Void) == D3DXPT_VOID);
static_assert(uint32_t(ParamType::Bool) == D3DXPT_BOOL);
static_assert(uint32_t(ParamType::Int) == D3DXPT_INT);
static_assert(uint32_t(ParamType::Float) == D3DXPT_FLOAT);
static_assert(uint32_t(ParamType::String) == D3DXPT_STRING);
static_assert(uint32_t(ParamType::Texture) == D3DXPT_TEXTURE);
static_assert(uint32_t(ParamType::Texture1D) == D3DXPT_TEXTURE1D);
static_assert(uint32_t(ParamType::Texture2D) == D3DXPT_TEXTURE2D);
static_assert(uint32_t(ParamType::Texture3D) == D3DXPT_TEXTURE3D);
static_assert(uint32_t(ParamType::TextureCube) == D3DXPT_TEXTURECUBE);
static_assert(uint32_t(ParamType::Sampler) == D3DXPT_SAMPLER);
static_assert(uint32_t(ParamType::Sampler1D) == D3DXPT_SAMPLER1D);
static_assert(uint32_t(ParamType::Sampler2D) == D3DXPT_SAMPLER2D);
static_assert(uint32_t(ParamType::Sampler3D) == D3DXPT_SAMPLER3D);
static_assert(uint32_t(ParamType::SamplerCube) == D3DXPT_SAMPLERCUBE);
static_assert(uint32_t(ParamType::PixelShader) == D3DXPT_PIXELSHADER);
// The highest type listed, 16, one above PixelShader; the compiled form's reader uses it as its
// upper bound.
static_assert(uint32_t(ParamType::VertexShader) == D3DXPT_VERTEXSHADER);

} // namespace Tk3D::Fx

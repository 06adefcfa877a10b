// The texel formats, register sets and constant classes that the portable texture-shader code
// copies from Direct3D 9 and D3DX, checked against the platform's own headers.
#include <d3dx9.h>

#include "platform/d3dx_texshader/ConstantTable.h"
#include "platform/d3dx_texshader/TexelFill.h"

namespace Tk3D::Tx {

// The fill code hands a level's D3DFORMAT to texelBytes and encodeTexel as a plain uint32_t,
// without a translation table, so each number here has to equal the platform's. Both sides are
// cast because they belong to unrelated enum types. A mismatch stops the build, and nothing is
// left to run.
static_assert(uint32_t(FormatA8R8G8B8) == uint32_t(D3DFMT_A8R8G8B8));
static_assert(uint32_t(FormatX8R8G8B8) == uint32_t(D3DFMT_X8R8G8B8));
static_assert(uint32_t(FormatR5G6B5) == uint32_t(D3DFMT_R5G6B5));
static_assert(uint32_t(FormatA4R4G4B4) == uint32_t(D3DFMT_A4R4G4B4));
static_assert(uint32_t(FormatA8) == uint32_t(D3DFMT_A8));
static_assert(uint32_t(FormatA8B8G8R8) == uint32_t(D3DFMT_A8B8G8R8));
static_assert(uint32_t(FormatX8B8G8R8) == uint32_t(D3DFMT_X8B8G8R8));
static_assert(uint32_t(FormatR16F) == uint32_t(D3DFMT_R16F));
static_assert(uint32_t(FormatG16R16F) == uint32_t(D3DFMT_G16R16F));
static_assert(uint32_t(FormatA16B16G16R16F) == uint32_t(D3DFMT_A16B16G16R16F));
static_assert(uint32_t(FormatR32F) == uint32_t(D3DFMT_R32F));
static_assert(uint32_t(FormatG32R32F) == uint32_t(D3DFMT_G32R32F));
static_assert(uint32_t(FormatA32B32G32R32F) == uint32_t(D3DFMT_A32B32G32R32F));

// The same check for the register sets: a portable enumerator and its D3DX counterpart must be
// interchangeable as integers.
static_assert(uint32_t(RegisterSetBool) == uint32_t(D3DXRS_BOOL));
static_assert(uint32_t(RegisterSetInt4) == uint32_t(D3DXRS_INT4));
static_assert(uint32_t(RegisterSetFloat4) == uint32_t(D3DXRS_FLOAT4));
static_assert(uint32_t(RegisterSetSampler) == uint32_t(D3DXRS_SAMPLER));

// Each class is compared by itself, so an enumerator added to the portable enum is checked only
// once it gets its own line here.
static_assert(uint32_t(ClassScalar) == uint32_t(D3DXPC_SCALAR));
static_assert(uint32_t(ClassVector) == uint32_t(D3DXPC_VECTOR));
static_assert(uint32_t(ClassMatrixRows) == uint32_t(D3DXPC_MATRIX_ROWS));
static_assert(uint32_t(ClassMatrixColumns) == uint32_t(D3DXPC_MATRIX_COLUMNS));
static_assert(uint32_t(ClassObject) == uint32_t(D3DXPC_OBJECT));
static_assert(uint32_t(ClassStruct) == uint32_t(D3DXPC_STRUCT));

} // namespace Tk3D::Tx

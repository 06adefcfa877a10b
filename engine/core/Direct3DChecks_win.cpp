// The flexible vertex format bits that the portable vertex formats copy from Direct3D 9, checked
// against the platform's own header.
#include <d3d9.h>

#include "engine/core/VertexFormat.h"

namespace Tk3D {

// The position formats are values inside this mask, not independent flags: XYZB1 is 6, which
// equals XYZ (2) | XYZRHW (4). A format must therefore be masked and compared whole, not tested
// bit by bit.
static_assert(uint32_t(Fvf::PositionMask) == uint32_t(D3DFVF_POSITION_MASK));
static_assert(uint32_t(Fvf::XYZ) == uint32_t(D3DFVF_XYZ));
static_assert(uint32_t(Fvf::XYZRHW) == uint32_t(D3DFVF_XYZRHW));
static_assert(uint32_t(Fvf::XYZB1) == uint32_t(D3DFVF_XYZB1));
static_assert(uint32_t(Fvf::XYZB2) == uint32_t(D3DFVF_XYZB2));
static_assert(uint32_t(Fvf::XYZB3) == uint32_t(D3DFVF_XYZB3));
static_assert(uint32_t(Fvf::XYZB4) == uint32_t(D3DFVF_XYZB4));
static_assert(uint32_t(Fvf::XYZB5) == uint32_t(D3DFVF_XYZB5));
// XYZW is 0x4002: it contains the XYZ bit, and only the mask's high bit tells the two apart.
static_assert(uint32_t(Fvf::XYZW) == uint32_t(D3DFVF_XYZW));
static_assert(uint32_t(Fvf::Normal) == uint32_t(D3DFVF_NORMAL));
static_assert(uint32_t(Fvf::PointSize) == uint32_t(D3DFVF_PSIZE));
static_assert(uint32_t(Fvf::Diffuse) == uint32_t(D3DFVF_DIFFUSE));
static_assert(uint32_t(Fvf::Specular) == uint32_t(D3DFVF_SPECULAR));
static_assert(uint32_t(Fvf::TexCountMask) == uint32_t(D3DFVF_TEXCOUNT_MASK));
// The number of texture coordinate sets is stored as a number from bit 8 up, so Tex2 is 2 << 8 =
// 0x200.
static_assert(uint32_t(Fvf::TexCountShift) == uint32_t(D3DFVF_TEXCOUNT_SHIFT));
static_assert(uint32_t(Fvf::Tex1) == uint32_t(D3DFVF_TEX1));
static_assert(uint32_t(Fvf::Tex2) == uint32_t(D3DFVF_TEX2));
static_assert(uint32_t(Fvf::LastBetaUByte4) == uint32_t(D3DFVF_LASTBETA_UBYTE4));
static_assert(uint32_t(Fvf::LastBetaD3DColor) == uint32_t(D3DFVF_LASTBETA_D3DCOLOR));
// The size codes do not follow the sizes: Direct3D uses 0 for two coordinates, 1 for three, 2 for
// four and 3 for one.
static_assert(uint32_t(Fvf::TexSize2) == uint32_t(D3DFVF_TEXTUREFORMAT2));
static_assert(uint32_t(Fvf::TexSize3) == uint32_t(D3DFVF_TEXTUREFORMAT3));
static_assert(uint32_t(Fvf::TexSize4) == uint32_t(D3DFVF_TEXTUREFORMAT4));
static_assert(uint32_t(Fvf::TexSize1) == uint32_t(D3DFVF_TEXTUREFORMAT1));
// Checks the computed form against the constant too; being in a static_assert, xyzb must stay
// usable at compile time.
static_assert(Fvf::xyzb(5) == uint32_t(D3DFVF_XYZB5));

} // namespace Tk3D

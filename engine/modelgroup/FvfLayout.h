// Vertex sizes of flexible vertex formats, computed from the format bits.
#pragma once

#include <cstdint>

namespace Tk3D {

// Flexible vertex format bits as Direct3D 9 defines them (D3DFVF_*).
namespace Fvf {
constexpr uint32_t PositionMask = 0x400E;
constexpr uint32_t XYZ = 0x002;
constexpr uint32_t XYZRHW = 0x004;
constexpr uint32_t XYZB1 = 0x006;
constexpr uint32_t XYZB2 = 0x008;
constexpr uint32_t XYZB3 = 0x00A;
constexpr uint32_t XYZB4 = 0x00C;
constexpr uint32_t XYZB5 = 0x00E;
constexpr uint32_t XYZW = 0x4002;
constexpr uint32_t Normal = 0x010;
constexpr uint32_t PointSize = 0x020;
constexpr uint32_t Diffuse = 0x040;
constexpr uint32_t Specular = 0x080;
constexpr uint32_t TexCountMask = 0xF00;
constexpr uint32_t TexCountShift = 8;
constexpr uint32_t Tex1 = 0x100;
constexpr uint32_t Tex2 = 0x200;
// The size of texture set `set` occupies the two bits at 16 + 2 * set: these values.
constexpr uint32_t TexSize2 = 0, TexSize3 = 1, TexSize4 = 2, TexSize1 = 3;
} // namespace Fvf

// Size in bytes of one vertex of `fvf`; 0 when the format has no position.
uint32_t fvfVertexSize(uint32_t fvf);

// The format of subset vertices: position, normal, diffuse colour and two texture pairs.
constexpr uint32_t kSubsetFVF = 0x252;
constexpr uint32_t kSubsetVertexSize = 44;

// True when vertices of `fvf` start with the position, normal, diffuse colour and first texture
// pair that subset vertices are built from.
bool hasSubsetVertexPrefix(uint32_t fvf);

} // namespace Tk3D

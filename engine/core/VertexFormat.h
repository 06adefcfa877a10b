// Flexible vertex formats (FVF codes): the bits the engine reads, and the size of one vertex.
// Portable; the values are Direct3D 9's.
#pragma once

#include <cstdint>

namespace Tk3D::Fvf {

constexpr uint32_t PositionMask = 0x400E;
constexpr uint32_t XYZ = 0x002;    // three floats
constexpr uint32_t XYZRHW = 0x004; // transformed: four floats
constexpr uint32_t XYZB1 = 0x006;  // three floats and 1 to 5 blend values (XYZB1 ... XYZB5)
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
constexpr uint32_t MaxTexCount = 8;
constexpr uint32_t LastBetaUByte4 = 0x1000;   // the last blend weight holds four bone indices
constexpr uint32_t LastBetaD3DColor = 0x8000; // the same, as a colour
constexpr uint32_t TexCoordSizeMask = 0xFFFF0000;
// The size of texture set `set` occupies the two bits at 16 + 2 * set: these values.
constexpr uint32_t TexSize2 = 0, TexSize3 = 1, TexSize4 = 2, TexSize1 = 3;

// The position code with `betas` blend values after the position (1 to 5).
constexpr uint32_t xyzb(uint32_t betas)
{
    return XYZB1 + 2 * (betas - 1);
}

constexpr uint32_t texCount(uint32_t code)
{
    return (code & TexCountMask) >> TexCountShift;
}

} // namespace Tk3D::Fvf

namespace Tk3D {

// Size in bytes of one vertex of `fvf`; 0 when the format has no position. Texture sets past the
// eighth are not counted.
uint32_t fvfVertexSize(uint32_t fvf);

} // namespace Tk3D

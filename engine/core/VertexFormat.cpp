/*
 * Adds up the bytes of one vertex from the bits of its FVF code: the position, then the optional
 * fields, then the texture sets.
 */
#include "engine/core/VertexFormat.h"

namespace Tk3D {
namespace {

uint32_t positionSize(uint32_t code)
{
    switch (code & Fvf::PositionMask) {
    case Fvf::XYZ:
        return 12;
    case Fvf::XYZRHW:
        return 16; // transformed xyzw
    case Fvf::XYZB1:
        return 16; // xyz and one blend value
    case Fvf::XYZB2:
        return 20;
    case Fvf::XYZB3:
        return 24;
    case Fvf::XYZB4:
        return 28;
    case Fvf::XYZB5:
        return 32;
    case Fvf::XYZW:
        return 16;
    default:
        return 0;
    }
}

} // namespace

uint32_t fvfVertexSize(uint32_t code)
{
    uint32_t size = positionSize(code);
    if (size == 0)
        return 0;
    if (code & Fvf::Normal)
        size += 12;
    if (code & Fvf::PointSize)
        size += 4;
    if (code & Fvf::Diffuse)
        size += 4;
    if (code & Fvf::Specular)
        size += 4;
    // The four-bit count can reach 15, but a ninth set would need a shift by 32, past the code's
    // width.
    const uint32_t sets = Fvf::texCount(code) > Fvf::MaxTexCount ? Fvf::MaxTexCount : Fvf::texCount(code);
    for (uint32_t i = 0; i < sets; ++i) {
        static constexpr uint32_t kFloats[4] = {2, 3, 4, 1}; // by TexSize2, TexSize3, TexSize4, TexSize1
        // Set 1 uses bits 18 and 19: value 3 there means one float, 4 bytes.
        size += 4 * kFloats[(code >> (16 + 2 * i)) & 3];
    }
    return size;
}

} // namespace Tk3D

#include "engine/modelgroup/FvfLayout.h"

namespace Tk3D {

using namespace Fvf;

namespace {

uint32_t positionSize(uint32_t fvf)
{
    switch (fvf & PositionMask) {
    case XYZ:
        return 12;
    case XYZRHW:
        return 16; // transformed xyzw
    case XYZB1:
        return 16; // xyz and one blend weight
    case XYZB2:
        return 20;
    case XYZB3:
        return 24;
    case XYZB4:
        return 28;
    case XYZB5:
        return 32;
    case XYZW:
        return 16;
    default:
        return 0;
    }
}

uint32_t texCount(uint32_t fvf)
{
    return (fvf & TexCountMask) >> TexCountShift;
}

} // namespace

uint32_t fvfVertexSize(uint32_t fvf)
{
    uint32_t size = positionSize(fvf);
    if (size == 0)
        return 0;
    if (fvf & Normal)
        size += 12;
    if (fvf & PointSize)
        size += 4;
    if (fvf & Diffuse)
        size += 4;
    if (fvf & Specular)
        size += 4;
    const uint32_t sets = texCount(fvf) > 8 ? 8 : texCount(fvf);
    for (uint32_t i = 0; i < sets; ++i) {
        static constexpr uint32_t kFloats[4] = {2, 3, 4, 1}; // by TexSize2, TexSize3, TexSize4, TexSize1
        size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

bool hasSubsetVertexPrefix(uint32_t fvf)
{
    return (fvf & PositionMask) == XYZ && (fvf & Normal) && !(fvf & PointSize) && (fvf & Diffuse) &&
           !(fvf & Specular) && texCount(fvf) >= 1 && ((fvf >> 16) & 3) == TexSize2;
}

} // namespace Tk3D

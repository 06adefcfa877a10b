#include "engine/modelgroup/FvfLayout.h"

namespace Tk3D {
namespace {

constexpr uint32_t kPositionMask = 0x400E;
constexpr uint32_t kXYZ = 0x002;
constexpr uint32_t kNormal = 0x010;
constexpr uint32_t kPointSize = 0x020;
constexpr uint32_t kDiffuse = 0x040;
constexpr uint32_t kSpecular = 0x080;

uint32_t positionSize(uint32_t fvf)
{
    switch (fvf & kPositionMask) {
    case 0x002:
        return 12; // xyz
    case 0x004:
        return 16; // transformed xyzw
    case 0x006:
        return 16; // xyz + 1 blend weight
    case 0x008:
        return 20;
    case 0x00A:
        return 24;
    case 0x00C:
        return 28;
    case 0x00E:
        return 32;
    case 0x4002:
        return 16; // xyzw
    default:
        return 0;
    }
}

uint32_t texCount(uint32_t fvf)
{
    return (fvf >> 8) & 0xF;
}

} // namespace

uint32_t fvfVertexSize(uint32_t fvf)
{
    uint32_t size = positionSize(fvf);
    if (size == 0)
        return 0;
    if (fvf & kNormal)
        size += 12;
    if (fvf & kPointSize)
        size += 4;
    if (fvf & kDiffuse)
        size += 4;
    if (fvf & kSpecular)
        size += 4;
    const uint32_t sets = texCount(fvf) > 8 ? 8 : texCount(fvf);
    for (uint32_t i = 0; i < sets; ++i) {
        static constexpr uint32_t kFloats[4] = {2, 3, 4, 1};
        size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

bool hasSubsetVertexPrefix(uint32_t fvf)
{
    return (fvf & kPositionMask) == kXYZ && (fvf & kNormal) && !(fvf & kPointSize) && (fvf & kDiffuse) &&
           !(fvf & kSpecular) && texCount(fvf) >= 1 && ((fvf >> 16) & 3) == 0;
}

} // namespace Tk3D

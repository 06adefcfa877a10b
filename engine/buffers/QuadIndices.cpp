/*
 * Computes the size and contents of a quad index list, without touching a device.
 */
#include "engine/buffers/QuadIndices.h"

namespace Tk3D {

std::optional<uint32_t> quadCapacityFor(uint32_t quads)
{
    if (quads > kMaxQuads)
        return std::nullopt;
    // 4097 quads: 8192 / 4096 = 2 steps, so 8192; 0 stays 0.
    return (quads + kQuadCapacityStep - 1) / kQuadCapacityStep * kQuadCapacityStep;
}

void fillQuadIndices(uint16_t* out, uint32_t quads)
{
    for (uint32_t q = 0; q < quads; ++q) {
        const uint16_t v = uint16_t(4 * q);
        out[0] = v;
        out[1] = uint16_t(v + 1);
        out[2] = uint16_t(v + 2);
        out[3] = v;
        out[4] = uint16_t(v + 2);
        out[5] = uint16_t(v + 3);
        out += 6;
    }
}

} // namespace Tk3D

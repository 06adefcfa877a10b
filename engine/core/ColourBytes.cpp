/*
 * Turns float colour channels into bytes and packs four of them into a D3DCOLOR, alpha in the top
 * byte.
 */
#include "engine/core/ColourBytes.h"

#include <algorithm>
#include <cmath>

namespace Tk3D {

uint8_t colourChannelByte(float c)
{
    if (c >= 1.0f)
        return 255;
    if (c <= 0.0f)
        return 0;
    // 0.5 gives 127.5 + 0.5 = 128; a tiny positive c still gives 1.
    const long n = std::lround(double(c) * 255.0 + 0.5);
    return static_cast<uint8_t>(std::clamp<long>(n, 0, 255));
}

D3DCOLOR colourBytes(float r, float g, float b, float a)
{
    return (D3DCOLOR(colourChannelByte(a)) << 24) | (D3DCOLOR(colourChannelByte(r)) << 16) |
           (D3DCOLOR(colourChannelByte(g)) << 8) | D3DCOLOR(colourChannelByte(b));
}

} // namespace Tk3D

/*
 * Shades 32-bit texels in place: the texel's position gives a direction, whose y component gives
 * the reflectance and whose angle to the light gives the highlight. Channels are floats in between
 * and are clamped only when packed back into bytes.
 */
#include "engine/envmap/FresnelTexels.h"

#include <cmath>
#include <cstring>

#include "platform/d3dx_envmap/ParaboloidMap.h"

namespace Tk3D {

namespace {

float channelOf(uint32_t argb, int shift)
{
    return float((argb >> shift) & 0xFFu) / 255.0f;
}

uint32_t byteOf(float value)
{
    if (!(value > 0.0f)) // also NaN
        return 0;
    if (value >= 1.0f)
        return 255;
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
    return uint32_t(value * 255.0f + 0.5f);
}

} // namespace

float fresnelTerm(float cosTheta, float eta)
{
    const float c = cosTheta;
    // With eta of at least 1 the root is real for any cosine. Looking straight on, c = 1 gives g =
    // eta: for eta 2, sum is 3, difference 1, above and below both 2, and the result 1/9.
    const float g = std::sqrt(eta * eta + c * c - 1.0f);
    const float sum = g + c;
    const float difference = g - c;
    const float above = c * sum - 1.0f;
    const float below = c * difference + 1.0f;
    return 0.5f * difference * difference / (sum * sum) * (1.0f + above * above / (below * below));
}

float effectiveRefractionIndex(const FresnelShading& shading)
{
    if (shading.refractionIndex != 0.0f)
        return shading.refractionIndex;
    return shading.mode == 0 ? 2.0f : 1.378f;
}

uint32_t shadeFresnelTexel(uint32_t argb, const CVector3f& d, const FresnelShading& shading)
{
    float a = channelOf(argb, 24), r = channelOf(argb, 16), g = channelOf(argb, 8), b = channelOf(argb, 0);
    if (shading.mode != 2) {
        float f = fresnelTerm(d.y, effectiveRefractionIndex(shading));
        // Keeps at least 5 percent reflectance: 1/9 becomes about 0.156.
        if (shading.mode != 3)
            f = 0.95f * f + 0.05f;
        const float weight = (shading.mode == 0 || shading.mode == 3) ? f : 0.75f * f;
        r *= weight;
        g *= weight;
        b *= weight;
        a = shading.mode == 0 ? f : 1.0f - f;
        const float facing = -shading.light.dot(d);
        float s = 0.0f;
        // Directions on the light's own side are skipped, and a zero light gives facing 0, whose
        // power is 0.
        if (facing >= 0.0f)
            s = shading.mode == 0 ? std::pow(facing, 35.0f) : 2.3f * std::pow(facing, 1000.0f);
        r += shading.highlight.x * s;
        g += shading.highlight.y * s;
        b += shading.highlight.z * s;
    }
    return byteOf(a) << 24 | byteOf(r) << 16 | byteOf(g) << 8 | byteOf(b);
}

void shadeFresnelTexels(uint8_t* bits, std::size_t pitch, uint32_t size, const FresnelShading& shading)
{
    for (uint32_t row = 0; row < size; ++row) {
        uint8_t* line = bits + std::size_t(row) * pitch;
        for (uint32_t column = 0; column < size; ++column) {
            uint32_t texel;
            // Copying through memcpy avoids reading the byte buffer through a pointer of another
            // type.
            std::memcpy(&texel, line + 4 * std::size_t(column), 4);
            texel = shadeFresnelTexel(texel, Em::paraboloidDirection(column, row, size), shading);
            std::memcpy(line + 4 * std::size_t(column), &texel, 4);
        }
    }
}

} // namespace Tk3D

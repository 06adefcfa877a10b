/*
 * Computes the coordinates of each texel, runs the evaluator on them and packs the resulting
 * colour into the level's memory. fillLevel drives this: it validates format, face and pitch
 * before the first write, then visits the texels row by row. planeTexel or cubeTexel supplies the
 * two shader inputs, and encodeTexel converts the colour through unorm or toHalf, or stores raw
 * floats. texelBytes and encodeTexel must list the same formats, since the first decides the
 * spacing of what the second writes.
 */
#include "platform/d3dx_texshader/TexelFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tk3D::Tx {

namespace {

// Scales to the largest channel value and rounds by adding one half before the truncating cast:
// 0.5 in 8 bits is 127.5 + 0.5 = 128, and in 5 bits 15.5 + 0.5 = 16.
uint32_t unorm(float v, uint32_t bits)
{
    // Written as a negated comparison because NaN fails every ordering test and would slip past v
    // <= 0.
    if (!(v > 0.0f))
        return 0; // also NaN
    // Also catches infinity, which must not reach the cast to an integer.
    if (v >= 1.0f)
        return (1u << bits) - 1;
    const float max = float((1u << bits) - 1);
    return uint32_t(v * max + 0.5f);
}

// Copied bytewise because out need not be aligned for the type. The bytes land in the machine's
// own order.
void put16(uint8_t* out, uint16_t v)
{
    std::memcpy(out, &v, 2);
}
void put32(uint8_t* out, uint32_t v)
{
    std::memcpy(out, &v, 4);
}
void putFloat(uint8_t* out, float v)
{
    std::memcpy(out, &v, 4);
}

} // namespace

size_t texelBytes(uint32_t format)
{
    switch (format) {
    case FormatA8:
        return 1;
    case FormatR5G6B5:
    case FormatA4R4G4B4:
    case FormatR16F:
        return 2;
    case FormatA8R8G8B8:
    case FormatX8R8G8B8:
    case FormatA8B8G8R8:
    case FormatX8B8G8R8:
    case FormatG16R16F:
    case FormatR32F:
        return 4;
    case FormatA16B16G16R16F:
    case FormatG32R32F:
        return 8;
    case FormatA32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

uint16_t toHalf(float value)
{
    uint32_t f;
    std::memcpy(&f, &value, 4);
    const uint16_t sign = uint16_t((f >> 16) & 0x8000);
    const uint32_t exponent = (f >> 23) & 0xFF;
    uint32_t mantissa = f & 0x7FFFFF;
    // Infinity keeps a zero mantissa. A NaN must keep a nonzero one or it would turn into
    // infinity, so one mantissa bit is set and the rest of its payload is dropped.
    if (exponent == 0xFF)
        return uint16_t(sign | 0x7C00 | (mantissa ? 0x200 : 0)); // inf, NaN
    // Moves the exponent from the float bias 127 to the half bias 15. For 1.0 the field 127
    // becomes 15, which gives 0x3C00.
    int32_t e = int32_t(exponent) - 127 + 15;
    if (e >= 31)
        return uint16_t(sign | 0x7C00);
    // Too small for a normal half. The implicit leading one is made explicit and shifted down into
    // the mantissa: 2^-24 has e = -9, so the shift is 23 and the result is 1, the smallest half.
    // Below 2^-25 only the signed zero is left.
    if (e <= 0) {
        if (e < -10)
            return sign;
        mantissa |= 0x800000;
        const uint32_t shift = uint32_t(14 - e);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t midpoint = 1u << (shift - 1);
        if (rest > midpoint || (rest == midpoint && (half & 1)))
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFF;
    // For 65520 the truncated half is 0x7BFF with a remainder of exactly 0x1000. The tie goes to
    // even, and the carry gives 0x7C00, which is infinity.
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        ++half; // may carry into the exponent: still right
    return uint16_t(sign | half);
}

void encodeTexel(uint32_t format, const Float4& c, uint8_t* out)
{
    const float r = c[0], g = c[1], b = c[2], a = c[3];
    switch (format) {
    case FormatA8R8G8B8:
        put32(out, unorm(a, 8) << 24 | unorm(r, 8) << 16 | unorm(g, 8) << 8 | unorm(b, 8));
        break;
    // The unused byte is filled with ones, so the texel reads as opaque if it is taken as the
    // format with alpha.
    case FormatX8R8G8B8:
        put32(out, 0xFF000000u | unorm(r, 8) << 16 | unorm(g, 8) << 8 | unorm(b, 8));
        break;
    case FormatA8B8G8R8:
        put32(out, unorm(a, 8) << 24 | unorm(b, 8) << 16 | unorm(g, 8) << 8 | unorm(r, 8));
        break;
    case FormatX8B8G8R8:
        put32(out, 0xFF000000u | unorm(b, 8) << 16 | unorm(g, 8) << 8 | unorm(r, 8));
        break;
    case FormatR5G6B5:
        put16(out, uint16_t(unorm(r, 5) << 11 | unorm(g, 6) << 5 | unorm(b, 5)));
        break;
    case FormatA4R4G4B4:
        put16(out, uint16_t(unorm(a, 4) << 12 | unorm(r, 4) << 8 | unorm(g, 4) << 4 | unorm(b, 4)));
        break;
    case FormatA8:
        out[0] = uint8_t(unorm(a, 8));
        break;
    // Float channels are neither clamped nor rounded to a range, and red comes first in memory,
    // unlike the packed formats, whose names start at the highest bits.
    case FormatR16F:
        put16(out, toHalf(r));
        break;
    case FormatG16R16F:
        put16(out, toHalf(r));
        put16(out + 2, toHalf(g));
        break;
    case FormatA16B16G16R16F:
        put16(out, toHalf(r));
        put16(out + 2, toHalf(g));
        put16(out + 4, toHalf(b));
        put16(out + 6, toHalf(a));
        break;
    case FormatR32F:
        putFloat(out, r);
        break;
    case FormatG32R32F:
        putFloat(out, r);
        putFloat(out + 4, g);
        break;
    case FormatA32B32G32R32F:
        putFloat(out, r);
        putFloat(out + 4, g);
        putFloat(out + 8, b);
        putFloat(out + 12, a);
        break;
    default:
        throw TxError("texel format " + std::to_string(format) + " cannot be filled");
    }
}

void planeTexel(uint32_t x, uint32_t y, uint32_t width, uint32_t height, Float4& position, Float4& size)
{
    // The half puts the sample at the texel's centre: on a width of 4, x runs over 0.125, 0.375,
    // 0.625 and 0.875.
    position = {(float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height), 0.0f, 0.0f};
    size = {1.0f / float(width), 1.0f / float(height), 0.0f, 0.0f};
}

void cubeTexel(uint32_t face, uint32_t x, uint32_t y, uint32_t edge, Float4& position, Float4& size)
{
    // Maps texel centres to -1..1 across the face: with an edge of 2, x = 0 gives -0.5 and x = 1
    // gives 0.5. The switch fixes the face's axis at 1 or -1 and places s and t on the other two
    // with that face's orientation.
    const float s = 2.0f * (float(x) + 0.5f) / float(edge) - 1.0f;
    const float t = 2.0f * (float(y) + 0.5f) / float(edge) - 1.0f;
    switch (face) {
    case 0:
        position = {1.0f, -t, -s, 0.0f};
        break;
    case 1:
        position = {-1.0f, -t, s, 0.0f};
        break;
    case 2:
        position = {s, 1.0f, t, 0.0f};
        break;
    case 3:
        position = {s, -1.0f, -t, 0.0f};
        break;
    case 4:
        position = {s, -t, 1.0f, 0.0f};
        break;
    default:
        position = {-s, -t, -1.0f, 0.0f};
        break;
    }
    const float texel = 2.0f / float(edge);
    size = {texel, texel, texel, 0.0f};
}

void fillLevel(const Evaluator& evaluator, uint32_t format, int face, uint32_t width, uint32_t height, uint8_t* bits,
               size_t pitch)
{
    const size_t bytes = texelBytes(format);
    if (bytes == 0)
        throw TxError("texel format " + std::to_string(format) + " cannot be filled");
    if (face > 5)
        throw TxError("a cube has six faces");
    // Widened before the multiplication so that a large width cannot wrap. Bytes between the end
    // of a row and the pitch are left untouched.
    if (size_t(width) * bytes > pitch)
        throw TxError("the row pitch is smaller than a row");
    Float4 position, size;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = bits + size_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            // Any negative face means a plane texture. A cube level uses the width as the edge for
            // both axes.
            if (face < 0)
                planeTexel(x, y, width, height, position, size);
            else
                cubeTexel(uint32_t(face), x, y, width, position, size);
            encodeTexel(format, evaluator.run(position, size), row + size_t(x) * bytes);
        }
    }
}

} // namespace Tk3D::Tx

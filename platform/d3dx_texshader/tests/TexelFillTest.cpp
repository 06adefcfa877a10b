// Texel coordinates of plane and cube levels, texel encodings and filling a level.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/d3dx_texshader/TexelFill.h"
#include "platform/d3dx_texshader/tests/CodeBuilder.h"

using namespace Tk3D::Tx;
using namespace Tk3D::Tx::Testing;

namespace {

// Bytes are listed in memory order, lowest address first, and the length of the list doubles as
// the texel size that texelBytes must report.
struct EncodeCase {
    uint32_t format;
    Float4 color;
    std::vector<uint8_t> bytes;
};

} // namespace

class Encodings : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encodings, WriteTheTexelBytes)
{
    const EncodeCase& c = GetParam();
    ASSERT_EQ(texelBytes(c.format), c.bytes.size());
    // The 0xCD fill makes a byte that encodeTexel leaves unwritten show up as a mismatch, since no
    // expected list contains that value.
    std::vector<uint8_t> out(c.bytes.size(), 0xCD);
    encodeTexel(c.format, c.color, out.data());
    EXPECT_EQ(out, c.bytes) << "format " << c.format;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// In the first case 0.5 * 255 = 127.5 becomes 0x80 and 0.25 * 255 = 63.75 becomes 0x40, stored
// blue first. The second shows clamping: 2 gives 0xFF, -1 and NaN give 0, and the X byte is 0xFF
// although alpha is 0. The packed 16-bit formats are little-endian, so 0xF81F reads 0x1F, 0xF8.
INSTANTIATE_TEST_SUITE_P(
    Formats, Encodings,
    testing::Values(EncodeCase{FormatA8R8G8B8, {1, 0.5f, 0, 0.25f}, {0x00, 0x80, 0xFF, 0x40}},
                    EncodeCase{FormatX8R8G8B8, {2, -1, kNaN, 0}, {0x00, 0x00, 0xFF, 0xFF}},
                    EncodeCase{FormatA8B8G8R8, {1, 0.5f, 0, 0.25f}, {0xFF, 0x80, 0x00, 0x40}},
                    EncodeCase{FormatX8B8G8R8, {1, 0, 0, 0}, {0xFF, 0x00, 0x00, 0xFF}},
                    EncodeCase{FormatR5G6B5, {1, 0, 1, 0}, {0x1F, 0xF8}},
                    EncodeCase{FormatA4R4G4B4, {0, 1, 0, 1}, {0xF0, 0xF0}},
                    EncodeCase{FormatA8, {1, 1, 1, 0.5f}, {0x80}}, EncodeCase{FormatR16F, {1, 0, 0, 0}, {0x00, 0x3C}},
                    EncodeCase{FormatG16R16F, {-2, 0.5f, 0, 0}, {0x00, 0xC0, 0x00, 0x38}},
                    EncodeCase{FormatA16B16G16R16F, {1, 2, 0, -1}, {0x00, 0x3C, 0x00, 0x40, 0x00, 0x00, 0x00, 0xBC}},
                    EncodeCase{FormatR32F, {1.5f, 0, 0, 0}, {0x00, 0x00, 0xC0, 0x3F}},
                    EncodeCase{FormatG32R32F, {1, -1, 0, 0}, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF}}),
    Tk3D::Testing::CaseName());

TEST(TexelFill, RefusesFormatsItCannotWrite)
{
    uint8_t out[16];
    // An unwritable format is reported in two ways: a size of zero here, an exception from
    // encodeTexel.
    EXPECT_EQ(texelBytes(827611204u /* DXT1 */), 0u);
    EXPECT_THROW(encodeTexel(20u /* R8G8B8 */, {}, out), TxError);
}

TEST(TexelFill, HalvesRoundToNearestAndSaturateToInfinity)
{
    EXPECT_EQ(toHalf(0.0f), 0x0000);
    EXPECT_EQ(toHalf(-0.0f), 0x8000);
    // 65504 is the largest finite half; the larger 1e6 must become infinity and not wrap into
    // other exponent bits.
    EXPECT_EQ(toHalf(65504.0f), 0x7BFF);
    EXPECT_EQ(toHalf(1e6f), 0x7C00);
    EXPECT_EQ(toHalf(-std::numeric_limits<float>::infinity()), 0xFC00);
    // The mask keeps the exponent and the top mantissa bit, so the sign and the rest of the NaN
    // payload are left open.
    EXPECT_EQ(toHalf(kNaN) & 0x7E00, 0x7E00);
    EXPECT_EQ(toHalf(std::ldexp(1.0f, -24)), 0x0001);        // smallest subnormal
    EXPECT_EQ(toHalf(1.0f + std::ldexp(1.0f, -11)), 0x3C00); // halfway, to even
    // This value lies halfway between 0x3C01 and 0x3C02, so the even one is above it, whereas the
    // line before rounds down.
    EXPECT_EQ(toHalf(1.0f + 3 * std::ldexp(1.0f, -11)), 0x3C02);
}

TEST(TexelFill, PlaneTexelsAreTheirCentres)
{
    Float4 p, s;
    // Centre of texel (0, 0): (0 + 0.5) / 4 = 0.125 and (0 + 0.5) / 2 = 0.25. The second result is
    // the texel's extent, 1/4 by 1/2.
    planeTexel(0, 0, 4, 2, p, s);
    EXPECT_EQ(p, (Float4{0.125f, 0.25f, 0, 0}));
    EXPECT_EQ(s, (Float4{0.25f, 0.5f, 0, 0}));
    planeTexel(3, 1, 4, 2, p, s);
    EXPECT_EQ(p, (Float4{0.875f, 0.75f, 0, 0}));
}

TEST(TexelFill, CubeTexelsPointThroughTheirFaces)
{
    // Faces run +X, -X, +Y, -Y, +Z, -Z. The component along the face's own axis is exactly 1 or
    // -1; the directions are not normalised.
    const Float4 expected[6] = {{1, 0.5f, 0.5f, 0},   {-1, 0.5f, -0.5f, 0}, {-0.5f, 1, -0.5f, 0},
                                {-0.5f, -1, 0.5f, 0}, {-0.5f, 0.5f, 1, 0},  {0.5f, 0.5f, -1, 0}};
    for (uint32_t face = 0; face < 6; ++face) {
        Float4 p, s;
        cubeTexel(face, 0, 0, 2, p, s); // the first texel of a 2 x 2 face: s = t = -0.5
        EXPECT_EQ(p, expected[face]) << "face " << face;
        EXPECT_EQ(s, (Float4{1, 1, 1, 0}));
    }
}

TEST(TexelFill, FillsALevelRowByRowWithItsPitch)
{
    std::vector<uint8_t> bytes = readDataFile("plane_uv.tx"); // float4(uv, 0, 1)
    ShaderCode code = readShaderCode(bytes.data(), bytes.size());
    Evaluator evaluator(code, {});
    // Two rows of 20 bytes: four texels take 16, which leaves 4 bytes of padding per row.
    std::vector<uint8_t> bits(2 * 20, 0xEE);
    // Face -1 selects plane coordinates; 0 to 5 would select a cube face.
    fillLevel(evaluator, FormatA8R8G8B8, -1, 4, 2, bits.data(), 20);
    uint32_t texel;
    std::memcpy(&texel, &bits[0], 4);
    EXPECT_EQ(texel, 0xFF204000u); // (0.125, 0.25)
    // Row 1 starts at byte 20 and texel 3 lies 12 bytes into it. Red is 0.875 * 255 = 223.1, 0xDF,
    // and green 0.75 * 255 = 191.25, 0xBF.
    std::memcpy(&texel, &bits[20 + 12], 4);
    EXPECT_EQ(texel, 0xFFDFBF00u); // (0.875, 0.75)
    EXPECT_EQ(bits[16], 0xEE);     // the pitch padding stays
    // Eight texels of 4 bytes need 32 bytes a row, more than the pitch of 20.
    EXPECT_THROW(fillLevel(evaluator, FormatA8R8G8B8, -1, 8, 2, bits.data(), 20), TxError);
    // A 2 x 2 level fits the pitch, so face 6 is the sole reason for this refusal.
    EXPECT_THROW(fillLevel(evaluator, FormatA8R8G8B8, 6, 2, 2, bits.data(), 20), TxError);
}

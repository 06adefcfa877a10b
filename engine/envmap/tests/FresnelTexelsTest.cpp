// The Fresnel shading of environment-map texels: the reflectance term, single texels of every
// mode and whole maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/envmap/FresnelTexels.h"

using namespace Tk3D;

namespace {

// The shift picks the byte: 24 for alpha, 16 for red, 8 for green, 0 for blue. The cast drops the
// higher bits, so 0x40808080 with shift 24 gives 0x40.
uint8_t channel(uint32_t argb, int shift)
{
    return uint8_t(argb >> shift);
}

} // namespace

TEST(FresnelTerm, FollowsTheFresnelEquationsForUnpolarisedLight)
{
    // Normal incidence: ((n - 1) / (n + 1))²; grazing incidence: total reflection.
    for (float n : {1.333f, 1.378f, 2.0f}) {
        const float r = (n - 1) / (n + 1);
        EXPECT_NEAR(fresnelTerm(1.0f, n), r * r, 1e-6f) << n;
        EXPECT_NEAR(fresnelTerm(0.0f, n), 1.0f, 1e-6f) << n;
    }
    EXPECT_NEAR(fresnelTerm(1.0f, 1.333f), 0.020373f, 1e-6f);
    // At cosine 0.5 and index 1.378 the refracted cosine is about 0.7778; the two polarisations
    // reflect about 0.1324 and 0.0037, and their mean is 0.0680.
    EXPECT_NEAR(fresnelTerm(0.5f, 1.378f), 0.068013f, 1e-6f);
    // The reflectance grows towards grazing angles.
    EXPECT_LT(fresnelTerm(0.9f, 1.5f), fresnelTerm(0.3f, 1.5f));
}

TEST(FresnelShading, ModesWeightColourAndAlpha)
{
    const CVector3f up(0, 1, 0);
    // The alpha 0x40 differs from the colour bytes, and no expected value below contains it: in
    // these modes the texel's own alpha must not reach the result.
    const uint32_t grey = 0x40808080;
    const float c = 128 / 255.0f;
    struct Case {
        int32_t mode;
        float weight, alpha;
    };
    const float f3 = fresnelTerm(1.0f, 1.378f);
    const float f = 0.95f * f3 + 0.05f;
    const float f0 = 0.95f * fresnelTerm(1.0f, 2.0f) + 0.05f;
    // Modes 1 and 3 rest on the default refraction index being 1.378, mode 0 on index 2. With f0
    // about 0.1556, mode 0 turns grey 128 into 128 * 0.1556 + 0.5 = 20.4, stored as 20, and sets
    // alpha to 40.
    const Case cases[] = {{0, f0, f0}, {1, 0.75f * f, 1 - f}, {3, f3, 1 - f3}};
    for (const Case& k : cases) {
        FresnelShading shading;
        shading.mode = k.mode;
        const uint32_t texel = shadeFresnelTexel(grey, up, shading);
        EXPECT_EQ(channel(texel, 16), uint8_t(c * k.weight * 255 + 0.5f)) << "mode " << k.mode;
        EXPECT_EQ(channel(texel, 8), channel(texel, 16)) << "mode " << k.mode;
        EXPECT_EQ(channel(texel, 24), uint8_t(k.alpha * 255 + 0.5f)) << "mode " << k.mode;
    }
}

TEST(FresnelShading, ModeTwoKeepsTheTexelAlphaIncluded)
{
    // Highlight and light are set to values that would brighten a dark texel in mode 3, so an
    // unchanged result shows that mode 2 ignores them.
    FresnelShading shading;
    shading.mode = 2;
    shading.highlight = CVector3f(1, 1, 1);
    shading.light = CVector3f(0, -1, 0);
    for (uint32_t texel : {0x00000000u, 0x12345678u, 0xFFFFFFFFu, 0x7F01FE80u})
        EXPECT_EQ(shadeFresnelTexel(texel, CVector3f(0, 1, 0), shading), texel);
}

TEST(FresnelShading, TheHighlightFacesAwayFromTheLight)
{
    FresnelShading shading;
    shading.mode = 3;
    shading.refractionIndex = 1.333f;
    shading.highlight = CVector3f(0.4f, 0.2f, 0);
    const CVector3f d(0, 1, 0);
    const uint32_t black = 0xFF000000;
    shading.light = CVector3f(0, -1, 0); // -(L . D) = 1: s = 2.3
    const uint32_t lit = shadeFresnelTexel(black, d, shading);
    // 0.4 * 2.3 * 255 + 0.5 is 235.1, so red is 235.
    EXPECT_EQ(channel(lit, 16), uint8_t(0.4f * 2.3f * 255 + 0.5f)) << "black plus the highlight alone";
    EXPECT_EQ(channel(lit, 8), uint8_t(0.2f * 2.3f * 255 + 0.5f));
    EXPECT_EQ(channel(lit, 0), 0);
    shading.light = CVector3f(0, 1, 0); // facing the light: no highlight
    EXPECT_EQ(channel(shadeFresnelTexel(black, d, shading), 16), 0);
    shading.light = CVector3f(); // a light without parent
    EXPECT_EQ(channel(shadeFresnelTexel(black, d, shading), 16), 0);
}

TEST(FresnelShading, AWholeMapTakesEachTexelsDirection)
{
    constexpr uint32_t n = 8;
    // A row holds 32 bytes of texels and 4 bytes of padding, so shading that took the rows as
    // tightly packed would hit the wrong bytes.
    constexpr std::size_t pitch = n * 4 + 4;
    std::vector<uint8_t> bits(pitch * n, 0xFF); // white, opaque
    FresnelShading shading;
    shading.mode = 3;
    shading.refractionIndex = 1.333f;
    shadeFresnelTexels(bits.data(), pitch, n, shading);
    auto texel = [&](uint32_t c, uint32_t r) {
        uint32_t v;
        std::memcpy(&v, &bits[r * pitch + c * 4], 4);
        return v;
    };
    // Centre: normal incidence. Corner: treated as the rim, grazing incidence.
    const float normal = fresnelTerm(1.0f, 1.333f);
    EXPECT_EQ(channel(texel(4, 4), 16), uint8_t(normal * 255 + 0.5f));
    EXPECT_EQ(channel(texel(4, 4), 24), uint8_t((1 - normal) * 255 + 0.5f));
    // Full reflectance keeps white at 255 and leaves 1 - 1 = 0 for alpha.
    EXPECT_EQ(channel(texel(0, 0), 16), 255);
    EXPECT_EQ(channel(texel(0, 0), 24), 0);
    EXPECT_EQ(bits[n * 4], 0xFF) << "the bytes past each row are left alone";
}

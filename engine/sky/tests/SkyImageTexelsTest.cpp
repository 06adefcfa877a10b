// The texels of the sky's computed images: rows of one colour and a symmetric zenith with the sun
// overhead, the dome's last columns, the sun's core and rim, mirrored sun angles, and the texel
// bytes.
#include "engine/sky/SkyImageTexels.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sky/tests/SkyTestWeather.h"

using namespace Tk3D;

namespace {

struct Image {
    uint32_t width, height;
    std::vector<uint32_t> texels;
    uint32_t at(uint32_t x, uint32_t y) const { return texels[y * kSkyImageMaxSide + x]; }
};

Image fill(SkyImageKind kind, float sunAngle)
{
    const CSkyImageSize size = skyImageSize(kind);
    Image image{size.width, size.height, std::vector<uint32_t>(kSkyImageMaxSide * size.height, 0)};
    fillSkyImageTexels(kind, deriveSkyState(Testing::skyTestWeather(), sunAngle), size.width, size.height,
                       image.texels.data(), kSkyImageMaxSide);
    return image;
}

} // namespace

TEST(SkyImages, Sizes)
{
    EXPECT_EQ(skyImageSize(SkyImageKind::Dome).width, 128u);
    EXPECT_EQ(skyImageSize(SkyImageKind::Dome).height, 32u);
    EXPECT_EQ(skyImageSize(SkyImageKind::Nadir).height, 1u);
    EXPECT_EQ(skyImageSize(SkyImageKind::Zenith).width, 32u);
    EXPECT_EQ(skyImageSize(SkyImageKind::Sun).height, 32u);
}

TEST(SkyImages, WithTheSunOverheadDomeRowsAreOneColourAndTheZenithIsSymmetric)
{
    const Image dome = fill(SkyImageKind::Dome, 0.0f);
    for (uint32_t y = 0; y < dome.height; ++y)
        for (uint32_t x = 0; x < dome.width; ++x)
            ASSERT_EQ(dome.at(x, y), dome.at(0, y)) << x << ", " << y;
    EXPECT_NE(dome.at(0, 0), dome.at(0, 31)) << "the rows run from 45 degrees up to 45 down";

    const Image zenith = fill(SkyImageKind::Zenith, 0.0f);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            ASSERT_EQ(zenith.at(x, y), zenith.at(31 - x, y)) << x << ", " << y;
            ASSERT_EQ(zenith.at(x, y), zenith.at(x, 31 - y)) << x << ", " << y;
            ASSERT_EQ(zenith.at(x, y), zenith.at(y, x)) << x << ", " << y;
        }
    for (uint32_t t : dome.texels) {
        if (t != 0) {
            ASSERT_EQ(t >> 24, 0xFFu) << "every texel is opaque";
        }
    }
}

TEST(SkyImages, TheLastThreeDomeColumnsRepeatColumn123)
{
    const Image dome = fill(SkyImageKind::Dome, 1.2f);
    for (uint32_t y = 0; y < dome.height; ++y)
        for (uint32_t x : {125u, 126u, 127u})
            EXPECT_EQ(dome.at(x, y), dome.at(123, y)) << x << ", " << y;
    // The sun's side (column 0, azimuth 0) is brighter than the far side (column 62, azimuth pi).
    EXPECT_GT(dome.at(0, 31) & 0xFF0000, dome.at(62, 31) & 0xFF0000);
    const Image nadir = fill(SkyImageKind::Nadir, 1.2f);
    EXPECT_EQ(nadir.at(127, 0), nadir.at(123, 0));
    EXPECT_GT(nadir.at(0, 0) & 0xFF0000, nadir.at(62, 0) & 0xFF0000);
}

TEST(SkyImages, SunCoreRimAndCorners)
{
    // By day the disk colour is white: 255 in the core, black in the corners.
    const Image sun = fill(SkyImageKind::Sun, 0.0f);
    EXPECT_EQ(sun.at(15, 15), 0xFFFFFFFFu);
    EXPECT_EQ(sun.at(0, 0), 0xFF000000u);
    EXPECT_EQ(sun.at(31, 31), 0xFF000000u);

    // The rim (u = q/2): 127. With a disk of size s and the 2-degree fall-off, q = 2/(s + 2)
    // degrees; choose the texel row through the middle and find u = q/2 by the disk size.
    CSkyState s = deriveSkyState(Testing::skyTestWeather(), 0.0f);
    s.sunDiskSize = kSkyTwoDegrees; // q = 1/2: the rim at rho = 3/4
    std::vector<uint32_t> texels(kSkyImageMaxSide * 5, 0);
    fillSkyImageTexels(SkyImageKind::Sun, s, 9, 5, texels.data(), kSkyImageMaxSide); // X steps of 1/4
    EXPECT_EQ(texels[2 * kSkyImageMaxSide + 1] & 0xFF, 127u) << "X = -3/4";
    EXPECT_EQ(texels[2 * kSkyImageMaxSide + 4] & 0xFF, 255u) << "the core";
    EXPECT_EQ(texels[2 * kSkyImageMaxSide + 0] & 0xFF, 0u) << "the edge, u = 0";
}

TEST(SkyImages, MirroredSunAnglesFillTheSameTexels)
{
    for (SkyImageKind kind : {SkyImageKind::Dome, SkyImageKind::Zenith, SkyImageKind::Nadir, SkyImageKind::Sun})
        EXPECT_EQ(fill(kind, 1.9f).texels, fill(kind, -1.9f).texels) << int(kind);
}

TEST(SkyImages, TexelBytes)
{
    EXPECT_EQ(skyTexelByte(0.0f), 0);
    EXPECT_EQ(skyTexelByte(1.0f), 255);
    EXPECT_EQ(skyTexelByte(1.5f), 255);
    EXPECT_EQ(skyTexelByte(0.5f), 128); // 127.5 rounds up
    EXPECT_EQ(skyTexelByte(0.2f), 51);
}

// The rooms and the sky as a data author relies on them: every image a room's material names is
// made, each room encloses the table with room to play and hangs its lamps where HallLayout.h
// says, the baked light is brightest under the lamps, every Sky value names a preset of
// "sky/weather.txt", every particle source's description exists, and the sky's images are clear
// where they should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "data/generator/HallLayout.h"
#include "data/generator/RoomHall.h"
#include "data/generator/RoomImages.h"
#include "data/generator/SkyImages.h"
#include "engine/sky/Weather.h"
#include "engine/text/StructuredDataText.h"

using namespace Tk3D;
using namespace Tk3D::PoolData;

namespace {

namespace HL = HallLayout;

std::vector<char> mediaFile(const std::string& name)
{
    std::ifstream in(std::filesystem::path(TK_TEST_DATA_DIR) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void boundsOf(const CMesh& mesh, CVector3f& lo, CVector3f& hi)
{
    lo = hi = mesh.vertices.front().position;
    for (const CMeshVertex& v : mesh.vertices) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
}

float brightnessOf(uint32_t argb)
{
    return float((argb >> 16) & 0xFF) + float((argb >> 8) & 0xFF) + float(argb & 0xFF);
}

} // namespace

TEST(RoomHall, EveryMaterialsImageIsMadeSquareAndAPowerOfTwo)
{
    std::set<std::string> made;
    for (const CRoomImage& image : roomImages()) {
        made.insert(image.file);
        EXPECT_EQ(image.image.width, image.image.height) << image.file;
        EXPECT_EQ(image.image.width & (image.image.width - 1), 0u) << image.file;
        EXPECT_EQ(image.image.pixels.size(), size_t(image.image.width) * image.image.height);
    }
    for (int room = 1; room <= kHallRoomCount; ++room)
        for (const CHallMaterial& material : buildHall(room).materials)
            EXPECT_TRUE(made.count(material.texture)) << "room " << room << ": " << material.texture;
    EXPECT_THROW(buildHall(0), std::out_of_range);
    EXPECT_THROW(buildHall(kHallRoomCount + 1), std::out_of_range);
}

// The table (about 1.6 by 2.9 m over its rails) stands in the middle with a cue's length and more
// free on every side; the lamps hang over its centre line, under the ceiling, at the height the
// tables light their cloth from.
TEST(RoomHall, RoomsEncloseTheTableAndHangTheLampsOverIt)
{
    for (int room = 1; room <= kHallRoomCount; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        const CHallModel hall = buildHall(room);
        CVector3f lo, hi;
        boundsOf(hall.shell.mesh, lo, hi);
        EXPECT_EQ(lo.y, 0.0f) << "the floor";
        EXPECT_NEAR(hi.y, hall.height, 1e-5f);
        EXPECT_GE(hall.halfWidth, 0.8f + 1.5f);
        EXPECT_GE(hall.halfLength, 1.45f + 1.5f);
        EXPECT_LE(lo.x, -hall.halfWidth);
        EXPECT_GE(hi.z, hall.halfLength);

        boundsOf(hall.canopy.mesh, lo, hi);
        const float rim = HL::kFloorBelowCloth + HL::kLampHeight;
        EXPECT_NEAR(lo.y, rim - 0.012f, 1e-4f) << "the shades' rims";
        EXPECT_NEAR(hi.y, hall.height, 1e-4f) << "the rods reach the ceiling";
        EXPECT_LE(hi.x, HL::kShadeRadius + 0.01f);
        EXPECT_LE(-lo.x, HL::kShadeRadius + 0.01f);
        EXPECT_LE(lo.z, HL::lampCentre(0).z - HL::kShadeRadius);
        EXPECT_GE(hi.z, HL::lampCentre(HL::kLampCount - 1).z + HL::kShadeRadius);
        EXPECT_EQ(hall.shell.light.size(), hall.shell.mesh.vertices.size());
        EXPECT_EQ(hall.canopy.light.size(), hall.canopy.mesh.vertices.size());
        EXPECT_LE(hall.shell.mesh.vertices.size(), 65536u);
    }
}

TEST(RoomHall, LightIsBrightestUnderTheLampsAndShadowedUnderTheTable)
{
    const CVector3f up(0, 1, 0);
    for (int room = 1; room <= kHallRoomCount; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        const CHallModel hall = buildHall(room);
        const auto level = [&](const CVector3f& p, const CVector3f& n) {
            const CVector3f l = hallLightAt(room, p, n);
            return l.x + l.y + l.z;
        };
        const float besideTable = level({1.1f, 0, 0}, up);
        EXPECT_GT(besideTable, level({hall.halfWidth - 0.2f, 0, hall.halfLength - 0.2f}, up)) << "than in a corner";
        EXPECT_GT(besideTable, level({0, 0, 0}, up)) << "than under the table";
        // The shades' glowing linings carry full light; their outsides do not.
        const auto& lights = hall.canopy.light;
        EXPECT_NE(std::find(lights.begin(), lights.end(), 0xFFFFF4DCu), lights.end());
        EXPECT_LT(brightnessOf(
                      *std::min_element(lights.begin(), lights.end(),
                                        [](uint32_t a, uint32_t b) { return brightnessOf(a) < brightnessOf(b); })),
                  brightnessOf(0xFFFFF4DCu));
    }
}

// The hall names a preset its windows show; the club has no Sky key (its sky stays hidden).
TEST(RoomHall, EverySkyValueNamesAPresetAndEveryParticleSourceExists)
{
    const std::vector<char> weather = mediaFile("sky/weather.txt");
    CStructuredDataText weatherText;
    weatherText.open(weather.data(), weather.size());
    CWeatherPresets presets;
    presets.read(weatherText, "sky", nullptr);
    ASSERT_FALSE(presets.empty());

    int withSky = 0;
    for (int room = 1; room <= kHallRoomCount; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        const CHallModel hall = buildHall(room);
        CStructuredDataText text;
        text.open(hall.description.data(), hall.description.size());
        std::string sky;
        if (text.readStringIf("Sky", sky)) {
            ++withSky;
            EXPECT_NE(presets.find(sky), nullptr) << sky;
            EXPECT_EQ(hall.windows.empty(), false) << "a room that names a sky shows it";
            float degrees = 0;
            EXPECT_TRUE(text.readFloatIf("SunAngle", degrees));
            EXPECT_TRUE(text.readFloatIf("SkyAngleH", degrees));
        } else {
            EXPECT_TRUE(hall.windows.empty());
        }
        for (const auto& [file, at] : hall.particleSources) {
            const std::vector<char> description = mediaFile("Particles/" + file);
            EXPECT_FALSE(description.empty()) << file;
            EXPECT_GT(at.y, 0.0f);
            EXPECT_LT(std::abs(at.x), hall.halfWidth);
            EXPECT_LT(std::abs(at.z), hall.halfLength);
        }
    }
    EXPECT_EQ(withSky, 1);
}

TEST(SkyImages, MoonCloudsAndPuffsAreClearWhereTheyShouldBe)
{
    std::set<std::string> files;
    const auto alpha = [](uint32_t argb) { return argb >> 24; };
    for (const CSkyImage& sky : skyImages()) {
        files.insert(sky.file);
        const CImage& image = sky.image;
        uint32_t least = 255, most = 0;
        for (uint32_t texel : image.pixels) {
            least = std::min(least, alpha(texel));
            most = std::max(most, alpha(texel));
        }
        EXPECT_LT(least, 8u) << sky.file << " has clear texels";
        EXPECT_GT(most, 150u) << sky.file << " shows something";
    }
    EXPECT_EQ(files, (std::set<std::string>{"sky/moon.tga", "sky/clouds.tga", "sky/clouds_above.tga", "sky/puffs.tga",
                                            "sky/drop.tga", "Particles/puff.tga"}));
    const CImage moon = skyImages().front().image;
    EXPECT_EQ(alpha(moon.at(0, 0)), 0u);
    EXPECT_EQ(alpha(moon.at(moon.width / 2, moon.height / 2)), 255u);
}

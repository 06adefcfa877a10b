// The rooms and the sky as a data author relies on them: every image a room's material names is
// made, each hall encloses the table with room to play and hangs its lamps where HallLayout.h
// says, the baked light is brightest under the lamps, every Sky value names a preset of
// "sky/weather.txt", every particle source's description exists, and the sky's images are clear
// where they should be. The terrace lies open to the sky over its sea, with its sun where the
// sky puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "data/generator/HallLayout.h"
#include "data/generator/RoomHall.h"
#include "data/generator/RoomImages.h"
#include "data/generator/RoomTerrace.h"
#include "data/generator/SkyImages.h"
#include "data/generator/TableModel.h"
#include "engine/sky/SkyState.h"
#include "engine/sky/Weather.h"
#include "engine/text/StructuredDataText.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/CueMaths.h"
#include "game/pool/GameScript.h"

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
    for (int room = 1; room <= kRoomCount; ++room)
        for (const CHallMaterial& material : buildRoom(room).materials)
            EXPECT_TRUE(made.count(material.texture)) << "room " << room << ": " << material.texture;
    EXPECT_THROW(buildHall(0), std::out_of_range);
    EXPECT_THROW(buildHall(kHallRoomCount + 1), std::out_of_range);
    EXPECT_THROW(buildRoom(0), std::out_of_range);
    EXPECT_THROW(buildRoom(kRoomCount + 1), std::out_of_range);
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

namespace {

CWeatherPresets gamePresets()
{
    const std::vector<char> weather = mediaFile("sky/weather.txt");
    CStructuredDataText text;
    text.open(weather.data(), weather.size());
    CWeatherPresets presets;
    presets.read(text, "sky", nullptr);
    return presets;
}

} // namespace

// The terrace: the table with room to play on paving open to the sky (nothing over it but the
// lamps' frame, the house's wall behind one end); the fixture's lamps where HallLayout.h hangs
// them, below the beams; the sea far below, reaching to within a degree of the horizon seen from
// the terrace and lying inside the game camera's far plane (2000).
TEST(RoomTerrace, LiesOpenToTheSkyOverTheSeaWithTheLampsOverTheTable)
{
    const CHallModel terrace = buildRoom(kTerraceRoom);
    EXPECT_GE(terrace.halfWidth, 0.8f + 1.5f);
    EXPECT_GE(terrace.halfLength, 1.45f + 1.5f);
    EXPECT_TRUE(terrace.windows.empty()) << "no walls to look through";
    CVector3f lo, hi;
    boundsOf(terrace.shell.mesh, lo, hi);
    EXPECT_NEAR(lo.y, -kTerraceSeaDepth, 1e-4f) << "the terrace's walls reach down to the sea";
    // The lamps' frame: its top, and the underside of its beams (the pieces off the paving).
    float frameTop = 0, beamsBottom = kTerraceSeaReach;
    for (const auto& [pieceLo, pieceHi] : terraceLampFrame()) {
        frameTop = std::max(frameTop, pieceHi.y);
        if (pieceLo.y > 0)
            beamsBottom = std::min(beamsBottom, pieceLo.y);
    }
    int overTable = 0;
    for (const CMeshVertex& v : terrace.shell.mesh.vertices)
        overTable += std::abs(v.position.x) < 2.5f && std::abs(v.position.z) < 3.0f && v.position.y > frameTop + 1e-4f;
    EXPECT_EQ(overTable, 0) << "nothing over the table's surroundings higher than the lamps' frame";

    boundsOf(terrace.canopy.mesh, lo, hi);
    const float rim = HL::kFloorBelowCloth + HL::kLampHeight;
    EXPECT_NEAR(lo.y, rim - 0.012f, 1e-4f) << "the shades' rims";
    EXPECT_LE(hi.y, beamsBottom + 1e-4f) << "the fixture hangs below the beams";
    EXPECT_LE(lo.z, HL::lampCentre(0).z - HL::kShadeRadius);
    EXPECT_GE(hi.z, HL::lampCentre(HL::kLampCount - 1).z + HL::kShadeRadius);
    // Every rod ends under a beam: at the rod's top, the shell has a face reaching past it on
    // either side.
    for (const CMeshVertex& top : terrace.canopy.mesh.vertices) {
        if (std::abs(top.position.y - hi.y) > 1e-4f)
            continue;
        bool left = false, right = false;
        for (const CMeshVertex& v : terrace.shell.mesh.vertices)
            if (std::abs(v.position.y - hi.y) < 1e-4f && std::abs(v.position.z - top.position.z) < 0.05f) {
                left = left || v.position.x < top.position.x - 0.1f;
                right = right || v.position.x > top.position.x + 0.1f;
            }
        EXPECT_TRUE(left && right) << "no beam over the rod at z = " << top.position.z;
    }
    EXPECT_EQ(terrace.shell.light.size(), terrace.shell.mesh.vertices.size());
    EXPECT_EQ(terrace.canopy.light.size(), terrace.canopy.mesh.vertices.size());

    ASSERT_FALSE(terrace.water.vertices.empty());
    boundsOf(terrace.water, lo, hi);
    EXPECT_EQ(lo.y, -kTerraceSeaDepth);
    EXPECT_EQ(hi.y, -kTerraceSeaDepth);
    for (const CMeshVertex& v : terrace.water.vertices)
        EXPECT_GT(v.normal.y, 0.99f) << "the sea faces up";
    const float reach = std::min({-lo.x, -lo.z, hi.x, hi.z});
    EXPECT_LT(std::atan((kTerraceSeaDepth + 2.0f) / reach), kSkyDegree);
    EXPECT_LT(std::max({-lo.x, -lo.z, hi.x, hi.z}), 2000.0f);
}

namespace {

// Whether a line of sight from `eye` to a point of the box `seen` passes through the box `piece`:
// whether some point eye + t (b - eye), t in 0..1 and b in `seen`, lies in `piece`. On each axis
// the points of `seen` at the fraction t span an interval; the fractions at which it reaches into
// `piece` on every axis at once are those of the answer.
bool sightMeets(const CVector3f& eye, const CBoundingBoxf& seen, const CBoundingBoxf& piece)
{
    float tLo = 0, tHi = 1;
    const float e[3] = {eye.x, eye.y, eye.z};
    // a + t k <= c (or >= c when `atMost` is false) for t in tLo..tHi.
    const auto keep = [&](float a, float k, float c, bool atMost) {
        const float room = atMost ? c - a : a - c, slope = atMost ? k : -k; // slope t <= room
        if (slope > 0)
            tHi = std::min(tHi, room / slope);
        else if (slope < 0)
            tLo = std::max(tLo, room / slope);
        else if (room < 0)
            tHi = -1;
    };
    for (unsigned axis = 0; axis < 3; ++axis) {
        const float seenLo = seen.component(axis), seenHi = seen.component(axis + 3);
        keep(e[axis], seenLo - e[axis], piece.component(axis + 3), true);
        keep(e[axis], seenHi - e[axis], piece.component(axis), false);
    }
    return tLo <= tHi;
}

CBoundingBoxf boxOf(const CMesh& mesh)
{
    CVector3f lo, hi;
    boundsOf(mesh, lo, hi);
    return {lo, hi};
}

CRackScript rackOf(const std::string& gameType)
{
    const std::vector<char> text = mediaFile(std::string(kGameScriptFolder) + "/" + gameScriptName(gameType));
    CStructuredDataText reader;
    reader.open(text.data(), text.size());
    return readRackScript(reader);
}

} // namespace

// The terrace's lamp frame never comes between the camera and the table in a view that a turn
// starts with, or that the player takes from it with a key: behind the cue ball at the match's
// zoom, at any pitch the player may have left the camera at (from the lowest the zoom allows to
// straight down; the match's pitch and the steeper ones a turn's first view takes lie between),
// the cue ball anywhere on the cloth and the view turned any way; zoomed in on the cue ball (E);
// and the top view (X). On either game type's table, with the terrace stood on the table's feet as
// the table load stands a room: no line of sight from the camera's eye to a point of the table
// meets a post or a beam. (Where the eye looks does not matter: the look around turns the view,
// not the eye.)
TEST(RoomTerrace, ItsLampFrameNeverStandsBetweenTheCameraAndTheTable)
{
    const std::vector<std::pair<CVector3f, CVector3f>> frame = terraceLampFrame();
    ASSERT_EQ(frame.size(), 6u) << "four posts and two beams";
    const struct {
        const char* gameType;
        CTableModel (*build)(float ballRadius);
    } tables[] = {{"9ball", [](float r) { return buildPoolTable(r); }},
                  {"billiard", [](float r) { return buildCaromTable(r); }}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.gameType);
        const float r = rackOf(t.gameType).radius;
        ASSERT_GT(r, 0);
        const CTableModel model = t.build(r);
        const CBoundingBoxf cloth = boxOf(model.cloth);
        CBoundingBoxf table = cloth;
        for (const CMesh* mesh : {&model.cushions, &model.wood})
            table.merge(boxOf(*mesh));
        for (const CMesh& pocket : model.pockets)
            table.merge(boxOf(pocket));
        // The room's floor at the table's feet.
        std::vector<CBoundingBoxf> pieces;
        for (const auto& [lo, hi] : frame)
            pieces.push_back({{lo.x, lo.y + table.min.y, lo.z}, {hi.x, hi.y + table.min.y, hi.z}});

        std::vector<std::pair<std::string, CVector3f>> eyes;
        const auto eyeOf = [](const CCameraPose& pose) { return cameraGroupTransform(pose).transformCoord({}); };
        eyes.emplace_back("the top view", eyeOf(cameraPoseFor(kCameraTopView, 0, 0, kMatchCameraZoom, CMatrix(), {}, r,
                                                              table, kCameraFieldOfView)));
        float tipZoom = kMatchCameraZoom, savedZoom = 0;
        beginTipZoom(tipZoom, savedZoom);
        constexpr int kAcross = 6, kAlong = 12, kTurns = 36, kPitches = 16;
        for (int i = 0; i <= kAcross; ++i)
            for (int j = 0; j <= kAlong; ++j) {
                const CVector3f cueBall(cloth.min.x + r + (cloth.max.x - cloth.min.x - 2 * r) * float(i) / kAcross, r,
                                        cloth.min.z + r + (cloth.max.z - cloth.min.z - 2 * r) * float(j) / kAlong);
                for (int k = 0; k < kTurns; ++k) {
                    const float yaw = 2 * kPi * float(k) / kTurns;
                    for (int p = 0; p <= kPitches; ++p)
                        for (const float zoom : {kMatchCameraZoom, tipZoom}) {
                            const float lowest = cameraPitchFloor(zoom);
                            const float pitch = limitCameraPitch(lowest + (kPi / 2 - lowest) * float(p) / kPitches,
                                                                 zoom);
                            eyes.emplace_back("behind the cue ball at (" + std::to_string(cueBall.x) + ", " +
                                                  std::to_string(cueBall.z) + "), yaw " + std::to_string(yaw) +
                                                  ", pitch " + std::to_string(pitch) + ", zoom " + std::to_string(zoom),
                                              eyeOf(cameraPoseFor(kCameraBehindCue, 0, 0, zoom,
                                                                  cameraOrientationOf(pitch, yaw), cueBall, r, table,
                                                                  kCameraFieldOfView)));
                        }
                }
            }
        // The views each piece stands in the way of, and the first of them.
        for (size_t n = 0; n < pieces.size(); ++n) {
            int met = 0;
            std::string first;
            for (const auto& [view, eye] : eyes)
                if (sightMeets(eye, table, pieces[n]) && met++ == 0)
                    first = view;
            EXPECT_EQ(met, 0) << (pieces[n].min.y > table.min.y ? "the beam " : "the post ") << n
                              << " stands between the camera and the table in " << met << " of " << eyes.size()
                              << " views, first " << first;
        }
    }
}

// The terrace's description as the game reads it: the Sky key
// first, naming a preset of "sky/weather.txt" that gets the sun's flare (no "overcast"), then the
// sun angle and the sky's turn. The sun that the sky derives from them (the sun direction of the
// sky's state, turned about the vertical as the world turns the sky) is the one the terrace was lit
// by, and the room's first light, named "sun", travels from it.
TEST(RoomTerrace, TheSunOfItsDescriptionLightsIt)
{
    const CHallModel terrace = buildRoom(kTerraceRoom);
    CStructuredDataText text;
    text.open(terrace.description.data(), terrace.description.size());
    std::string preset;
    ASSERT_TRUE(text.readStringIf("Sky", preset));
    const CWeatherPresets presets = gamePresets();
    const CWeather* weather = presets.find(preset);
    ASSERT_NE(weather, nullptr) << preset;
    EXPECT_EQ(preset.find("overcast"), std::string::npos);
    float sunAngle = 0, skyTurn = 0;
    ASSERT_TRUE(text.readFloatIf("SunAngle", sunAngle));
    ASSERT_TRUE(text.readFloatIf("SkyAngleH", skyTurn));
    EXPECT_GT(sunAngle, 70.0f) << "a low evening sun over the sea";
    EXPECT_LT(sunAngle, 88.0f) << "still above the horizon";

    const CSkyState sky = deriveSkyState(*weather, sunAngle * 0.0174533f);
    const CVector3f fromSun(sky.sunDirection(2, 0), sky.sunDirection(2, 1), sky.sunDirection(2, 2));
    const CVector3f toSun = CMatrix::rotationY(skyTurn * 0.0174533f).transformNormal(fromSun * -1.0f);
    const CVector3f lit = terraceSunDirection();
    EXPECT_NEAR(lit.x, toSun.x, 1e-4f);
    EXPECT_NEAR(lit.y, toSun.y, 1e-4f);
    EXPECT_NEAR(lit.z, toSun.z, 1e-4f);

    EXPECT_EQ(terrace.mainLight.name, "sun");
    const CMatrix& turn = terrace.mainLight.turn;
    EXPECT_NEAR(turn(2, 0), -toSun.x, 1e-4f);
    EXPECT_NEAR(turn(2, 1), -toSun.y, 1e-4f);
    EXPECT_NEAR(turn(2, 2), -toSun.z, 1e-4f);

    // Lit by it: the paving facing it is brighter than the same paving in the table's long shadow,
    // and a wall facing the sun brighter than one turned away.
    const CVector3f up(0, 1, 0);
    const float shadowAt = (HL::kFloorBelowCloth + 0.05f) / lit.y;
    const CVector3f inShadow(-lit.x * shadowAt, 0, -lit.z * shadowAt);
    const auto level = [](const CVector3f& l) { return l.x + l.y + l.z; };
    EXPECT_GT(level(terraceLightAt({inShadow.x + 2.0f, 0, inShadow.z}, up)),
              level(terraceLightAt(inShadow, up)) + 0.1f);
    const CVector3f facing(lit.x, 0, lit.z);
    EXPECT_GT(level(terraceLightAt({0, 1.5f, 0}, facing.normalized())),
              level(terraceLightAt({0, 1.5f, 0}, (facing * -1.0f).normalized())) + 1.0f);
}

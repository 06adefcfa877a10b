// The game's table, balls and cue as a player sees them: the world on the game's own data in a
// window, a nine-ball match at the break, while aiming from above and while the balls roll. The
// frames are read back where the camera puts the cloth, a rail and the balls, and saved as shots.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/envmap/EnvMapGen_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/texture/ImageHeader.h"
#include "game/pool/Ball.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/Game.h"
#include "game/pool/IdRegistry.h"
#include "game/world/WorldEffects_win.h"
#include "game/world/tests/TableLookFixture_win.h"

namespace Tk3D::Testing {
namespace {

TEST_F(TableLook, TheBreakTheAimAndTheRollShowClothWoodAndBalls)
{
    for (int i = 0; i < 4; ++i)
        drawFrame();
    saveShot("start-menu");
    startNineBallMatch();
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 4; ++i)
        drawFrame();
    saveShot("table-break");
    expectClothAndWood("at the break");
    // The one ball heads the rack: yellow around where the camera shows its centre (its numbered
    // disc may face the camera).
    const JPtr<JBall> one = findBall(1);
    ASSERT_TRUE(one);
    int cx = 0, cy = 0, yellow = 0;
    ASSERT_TRUE(screenOf(one->getPosition(), cx, cy));
    for (int y = cy - 3; y <= cy + 3; ++y)
        for (int x = cx - 3; x <= cx + 3; ++x) {
            const CLookRgb c = lookRgbOf(
                dev.readBackBufferPixel(std::clamp(x, 0, kLookWidth - 1), std::clamp(y, 0, kLookHeight - 1)));
            yellow += c.r > 150 && c.g > 100 && c.b < c.g - 50;
        }
    EXPECT_GE(yellow, 4) << "yellow pixels of the one ball";

    // The break: the cue ball struck hard at the rack, the balls rolling a third of a second later.
    world->shot.strength = 1.0f;
    ASSERT_TRUE(world->strike());
    for (int i = 0; i < 16 && world->state == kStateShotRunning; ++i)
        drawFrame();
    saveShot("table-rolling");
    expectClothAndWood("while the balls roll");

    // The shot runs to rest; the next player aims at the spread balls, seen from above too.
    JGame* game = getCurrentGame();
    ASSERT_TRUE(game);
    for (int i = 0; i < 3000 && world->state == kStateShotRunning; ++i)
        game->stepShot(20);
    world->setState(kStateAiming);
    for (int i = 0; i < 4; ++i)
        drawFrame();
    saveShot("table-aiming");
    expectClothAndWood("while aiming");
    world->cameraMode = kCameraTopView;
    for (int i = 0; i < 4; ++i)
        drawFrame();
    saveShot("table-top");
}

// The aim spot: holding the tip key zooms the camera onto the cue ball, whose material then
// carries "cueTipMap"; the spot's red ring shows on the ball where the tip will strike and moves
// with the tip's offset (right for a tip moved right, up for a tip moved up).
TEST_F(TableLook, TheAimSpotShowsWhereTheTipWillStrikeAndFollowsTheTipOffset)
{
    startNineBallMatch();
    ASSERT_FALSE(HasFatalFailure());
    worldDevice(*world).viewport->setBloomRequested(false);
    JBall* cueBall = world->shot.cueBall.get();
    ASSERT_TRUE(cueBall);
    world->cameraMode = kCameraBehindCue;
    world->zoom = kMinZoom;
    struct CSpot {
        int count = 0;
        float x = 0, y = 0;
    };
    // The strongly red pixels of the cue ball's disc on the screen, and their centre. The projection
    // also marks the far side of the ball, where the line through the tip leaves it: from this
    // camera, behind and above the cue, a sliver on the disc's upper rim. Only the near side's
    // mark is read: the disc below 0.6 radius above its centre.
    const auto spotAt = [&](float tipX, float tipY, const char* shot) {
        world->shot.spinX = tipX;
        world->shot.spinY = tipY;
        for (int i = 0; i < 4; ++i)
            drawFrame();
        saveShot(shot);
        const CMatrix& m = cueBall->getNode()->getWorldMatrix();
        const CVector3f centre(m(3, 0), m(3, 1), m(3, 2));
        const CMatrix& camera = world->camera->getWorldMatrix();
        const CVector3f up(camera(1, 0), camera(1, 1), camera(1, 2));
        int cx = 0, cy = 0, tx = 0, ty = 0;
        EXPECT_TRUE(screenOfWorld(centre, cx, cy));
        EXPECT_TRUE(screenOfWorld(centre + up * world->ballRadius, tx, ty));
        const int radius = std::abs(cy - ty);
        EXPECT_GE(radius, 20) << "the camera is close to the cue ball";
        const std::vector<uint32_t> frame = dev.readBackBuffer();
        CSpot spot;
        for (int y = std::max(0, cy - radius); y <= std::min(kLookHeight - 1, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x <= std::min(kLookWidth - 1, cx + radius); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius || 5 * (cy - y) > 3 * radius)
                    continue;
                const CLookRgb c = lookRgbOf(frame.at(size_t(y) * kLookWidth + size_t(x)));
                if (c.r > 120 && c.g < c.r - 60 && c.b < c.r - 60) {
                    ++spot.count;
                    spot.x += float(x - cx) / float(radius);
                    spot.y += float(y - cy) / float(radius);
                }
            }
        if (spot.count > 0) {
            spot.x /= float(spot.count);
            spot.y /= float(spot.count);
        }
        return spot;
    };
    const CSpot middle = spotAt(0, 0, "aim-spot-middle");
    EXPECT_GE(middle.count, 30) << "red pixels of the spot on the cue ball";
    const CSpot right = spotAt(0.5f, 0, "aim-spot-right");
    EXPECT_GE(right.count, 30);
    EXPECT_GT(right.x, middle.x + 0.2f) << "the spot moves right with the tip";
    const CSpot high = spotAt(0, 0.5f, "aim-spot-high");
    EXPECT_GE(high.count, 30);
    EXPECT_LT(high.y, middle.y - 0.2f) << "the spot moves up with the tip";
    // The player's view of it with the aiming preview on (T), the tip moved up and left.
    world->aimTraces = true;
    world->zoom = 0.9f;
    world->shot.spinX = -0.4f;
    world->shot.spinY = 0.3f;
    for (int i = 0; i < 4; ++i)
        drawFrame();
    saveShot("aim-spot-preview");
    world->aimTraces = false;
    world->zoom = kMinZoom;

    // The red is the spot's: without "cueTipMap" (as while the balls roll) the ball shows none.
    deviceWorldEffects().setCueTipMap(*cueBall, false);
    EXPECT_LT(spotAt(0, 0, "aim-spot-none").count, 5);
}

// The aim spot reads in the view a turn starts with: at the break, with the camera where the match
// puts it, the cue ball shows a red spot of many pixels around the point the tip will strike (the
// cue ball's face towards the cue, seen from above and behind).
TEST_F(TableLook, TheAimSpotReadsAtTheMatchCamerasView)
{
    startNineBallMatch();
    ASSERT_FALSE(HasFatalFailure());
    worldDevice(*world).viewport->setBloomRequested(false);
    for (int i = 0; i < 2; ++i)
        drawFrame();
    saveShot("aim-spot-match-view");
    JBall* cueBall = world->shot.cueBall.get();
    ASSERT_TRUE(cueBall);
    EXPECT_FLOAT_EQ(world->zoom, kMatchCameraZoom);
    const CVector3f centre = cueBall->getPosition();
    int cx = 0, cy = 0, tx = 0, ty = 0, ex = 0, ey = 0;
    ASSERT_TRUE(screenOfWorld(centre, cx, cy));
    const CMatrix& camera = world->camera->getWorldMatrix();
    const CVector3f up(camera(1, 0), camera(1, 1), camera(1, 2));
    ASSERT_TRUE(screenOfWorld(centre + up * world->ballRadius, tx, ty));
    const int radius = std::abs(cy - ty) + 1;
    // Where the tip strikes: the ball's face along the cue's direction, towards the cue.
    const CVector3f back(-std::sin(world->shot.yaw), 0, -std::cos(world->shot.yaw));
    ASSERT_TRUE(screenOfWorld(centre + back * world->ballRadius, ex, ey));
    const std::vector<uint32_t> frame = dev.readBackBuffer();
    int red = 0;
    float sx = 0, sy = 0;
    for (int y = std::max(0, cy - radius); y <= std::min(kLookHeight - 1, cy + radius); ++y)
        for (int x = std::max(0, cx - radius); x <= std::min(kLookWidth - 1, cx + radius); ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius)
                continue;
            const CLookRgb c = lookRgbOf(frame.at(size_t(y) * kLookWidth + size_t(x)));
            if (c.r > 120 && c.g < c.r - 60 && c.b < c.r - 60) {
                ++red;
                sx += float(x);
                sy += float(y);
            }
        }
    EXPECT_GE(red, 24) << "red pixels of the spot on the cue ball of radius " << radius << " pixels";
    if (red > 0) {
        EXPECT_NEAR(sx / float(red), float(ex), 0.3f * float(radius)) << "the spot's middle, across";
        EXPECT_NEAR(sy / float(red), float(ey), 0.4f * float(radius)) << "the spot's middle, up and down";
    }
}

// The balls reflect the room: close up on the one ball of a nine-ball match at the break, with
// the camera orbiting it.
class BallReflection : public TableLook {
protected:
    void SetUp() override
    {
        TableLook::SetUp();
        if (HasFatalFailure())
            return;
        startNineBallMatch();
        ASSERT_FALSE(HasFatalFailure());
        one = findBall(1);
        ASSERT_TRUE(one);
        material = dynamic_cast<JMaterial2*>(one->getMaterial());
        ASSERT_TRUE(material);
        // The weights below are the ball effect's own: the frames are drawn without the glow.
        worldDevice(*world).viewport->setBloomRequested(false);
    }
    void TearDown() override
    {
        material = nullptr;
        one = nullptr;
        TableLook::TearDown();
    }

    JPtr<JBall> one;
    JMaterial2* material = nullptr;

    struct CRimPoint {
        int x = 0, y = 0;
        CVector3f reflected; // the mirrored direction from the eye, in world space
        float facing = 0;    // the cosine of the angle between the normal and the eye
    };

    // The camera orbits the ball at the nearest zoom, `pitch` radians above the level.
    void closeUpOn(const JBall& ball, float pitch)
    {
        world->cameraMode = kCameraFreeOrbit;
        world->cameraTarget = centreOf(ball);
        world->zoom = kMinZoom;
        world->cameraPitch = pitch;
        for (int i = 0; i < 3; ++i)
            drawFrame();
    }
    static CVector3f centreOf(const JBall& ball)
    {
        const CMatrix& m = ball.getNode()->getWorldMatrix();
        return {m(3, 0), m(3, 1), m(3, 2)};
    }
    // Points of the ball's surface whose normals lie `angle` radians from the direction to the eye,
    // around the ball, with the pixel each shows and the direction the eye sees mirrored there.
    std::vector<CRimPoint> rimPoints(const JBall& ball, float angle)
    {
        const CMatrix& toWorld = world->camera->getWorldMatrix();
        const CVector3f eye(toWorld(3, 0), toWorld(3, 1), toWorld(3, 2));
        const CVector3f right(toWorld(0, 0), toWorld(0, 1), toWorld(0, 2));
        const CVector3f up(toWorld(1, 0), toWorld(1, 1), toWorld(1, 2));
        const CVector3f centre = centreOf(ball);
        const CVector3f toEye = (eye - centre).normalized();
        std::vector<CRimPoint> points;
        for (int k = 0; k < 16; ++k) {
            const float around = float(k) * std::numbers::pi_v<float> / 8;
            CVector3f side = right * std::cos(around) + up * std::sin(around);
            side = (side - toEye * side.dot(toEye)).normalized();
            const CVector3f normal = toEye * std::cos(angle) + side * std::sin(angle);
            const CVector3f surface = centre + normal * world->ballRadius;
            const CVector3f toEyeThere = (eye - surface).normalized();
            CRimPoint p;
            if (normal.dot(toEyeThere) < 0.1f || !screenOfWorld(surface, p.x, p.y))
                continue;
            p.facing = normal.dot(toEyeThere);
            p.reflected = normal * (p.facing * 2) - toEyeThere;
            points.push_back(p);
        }
        return points;
    }
    // A 64 x 64 map whose columns (or rows) of the lower half, directions of negative x (or z) in
    // the map's space, are `low` and whose others are `high` (0xRRGGBB).
    ComPtr<IDirect3DTexture9> halvesMap(bool byRows, uint32_t low, uint32_t high)
    {
        ComPtr<IDirect3DTexture9> map;
        EXPECT_EQ(dev.get()->CreateTexture(64, 64, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, map.put(), nullptr), D3D_OK);
        D3DLOCKED_RECT rect{};
        if (!map || FAILED(map->LockRect(0, &rect, nullptr, 0)))
            return nullptr;
        for (int y = 0; y < 64; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch);
            for (int x = 0; x < 64; ++x)
                row[x] = 0xFF000000 | ((byRows ? y : x) < 32 ? low : high);
        }
        map->UnlockRect(0);
        return map;
    }
    uint32_t pixelAt(const std::vector<uint32_t>& frame, int x, int y) const
    {
        return frame.at(size_t(y) * kLookWidth + size_t(x));
    }
};

TEST_F(BallReflection, TheRimMirrorsTheMapInTheDirectionTheEyeSeesThere)
{
    // Maps blue on one side of the map's x (columns) or z (rows) and black on the other, in the
    // world's space and in one turned a quarter about the vertical (world +z is the map's +x).
    for (const bool byRows : {false, true})
        for (const CMatrix& worldToMap : {CMatrix::identity(), CMatrix::rotationY(std::numbers::pi_v<float> / 2)}) {
            SCOPED_TRACE(byRows ? "split across z" : "split across x");
            const ComPtr<IDirect3DTexture9> blueLow = halvesMap(byRows, 0x0000FF, 0);
            const ComPtr<IDirect3DTexture9> blueHigh = halvesMap(byRows, 0, 0x0000FF);
            ASSERT_TRUE(blueLow && blueHigh);
            material->setMatrix("worldToRoomMap", worldToMap);
            material->setTextureInterface("roomMap", blueLow.get());
            closeUpOn(*one, 0.07f);
            const std::vector<uint32_t> low = dev.readBackBuffer();
            material->setTextureInterface("roomMap", blueHigh.get());
            drawFrame();
            const std::vector<uint32_t> high = dev.readBackBuffer();
            int checked = 0;
            const std::vector<CRimPoint> points = rimPoints(*one, 1.25f);
            for (const CRimPoint& p : points) {
                const CVector3f m = worldToMap.transformNormal(p.reflected);
                const float across = byRows ? m.z : m.x;
                if (m.y < 0 || std::abs(across) < 0.25f)
                    continue;
                const int blueOfLow = int(pixelAt(low, p.x, p.y) & 0xFF);
                const int blueOfHigh = int(pixelAt(high, p.x, p.y) & 0xFF);
                const int shown = across < 0 ? blueOfLow - blueOfHigh : blueOfHigh - blueOfLow;
                EXPECT_GE(shown, 12) << "at (" << p.x << ", " << p.y << "), mirroring " << across;
                ++checked;
            }
            EXPECT_GE(checked, 2) << "rim points that mirror one half of the map, of " << points.size();
        }
}

TEST_F(BallReflection, TheRimShowsTheRoomAndTheCentreTheBallsImage)
{
    closeUpOn(*one, 0.3f);
    saveShot("ball-room-closeup");
    const std::vector<uint32_t> room = dev.readBackBuffer();
    JEnvMapGen& generator = *worldDevice(*world).ballRoomMapGen;
    const std::vector<uint32_t> map = readTextureTexels(generator.planeTexture());
    const uint32_t size = uint32_t(generator.size());
    ASSERT_EQ(map.size(), size_t(size) * size) << "the balls' map of the room is rendered";
    CMatrix worldToMap;
    ASSERT_TRUE(generator.getWorldMatrix().inverse(worldToMap));
    // The same frame with a black room: what the room adds shows.
    const ComPtr<IDirect3DTexture9> black = halvesMap(false, 0, 0);
    material->setTextureInterface("roomMap", black.get());
    drawFrame();
    const std::vector<uint32_t> dark = dev.readBackBuffer();

    // The rack turns each ball at random, so the number's white disc may face the eye: at least a
    // third of the face (within 0.8 of the radius on the screen) shows the yellow image.
    int cx = 0, cy = 0, ex = 0, ey = 0;
    ASSERT_TRUE(screenOfWorld(centreOf(*one), cx, cy));
    const CMatrix& toWorld = world->camera->getWorldMatrix();
    const CVector3f right(toWorld(0, 0), toWorld(0, 1), toWorld(0, 2));
    ASSERT_TRUE(screenOfWorld(centreOf(*one) + right * world->ballRadius, ex, ey));
    const int radius = int(std::hypot(ex - cx, ey - cy) * 0.8f);
    int face = 0, yellow = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius || x < 0 || y < 0 ||
                x >= int(kLookWidth) || y >= int(kLookHeight))
                continue;
            const CLookRgb c = lookRgbOf(pixelAt(room, x, y));
            ++face;
            yellow += c.r > 150 && c.g > 100 && c.b < c.g - 50;
        }
    EXPECT_GE(yellow * 3, face) << "the face shows the yellow image: " << yellow << " of " << face << " pixels";

    // Where the rim mirrors a part of the room of even colour, it adds that colour weighted as
    // ball.fx weighs it: the Fresnel term of the angle to the eye, and the lamps' glint.
    const auto channels = [](uint32_t c) {
        return std::array<int, 3>{int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    };
    int checked = 0, added = 0;
    for (const CRimPoint& p : rimPoints(*one, 1.15f)) {
        const CVector3f m = worldToMap.transformNormal(p.reflected).normalized();
        if (m.y < 0.05f)
            continue;
        const int column = std::clamp(int((m.x / (1 + m.y) + 1) * 0.5f * float(size)), 2, int(size) - 3);
        const int row = std::clamp(int((m.z / (1 + m.y) + 1) * 0.5f * float(size)), 2, int(size) - 3);
        const std::array<int, 3> texel = channels(map[size_t(row) * size + size_t(column)]);
        bool even = true;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const std::array<int, 3> beside = channels(map[size_t(row + dy) * size + size_t(column + dx)]);
                for (int k = 0; k < 3; ++k)
                    even = even && std::abs(beside[k] - texel[k]) <= 24;
            }
        if (!even)
            continue;
        const float luminance = (0.3f * float(texel[0]) + 0.59f * float(texel[1]) + 0.11f * float(texel[2])) / 255;
        const float weight = 0.03f + 0.5f * std::pow(1 - p.facing, 5.0f) + 0.35f * luminance * luminance;
        const std::array<int, 3> lit = channels(pixelAt(room, p.x, p.y));
        const std::array<int, 3> unlit = channels(pixelAt(dark, p.x, p.y));
        for (int k = 0; k < 3; ++k) {
            const float expected = weight * float(texel[k]);
            EXPECT_NEAR(float(lit[k] - unlit[k]), expected, 8 + 0.35f * expected)
                << "channel " << k << " at (" << p.x << ", " << p.y << "), texel " << texel[0] << " " << texel[1] << " "
                << texel[2];
            added += lit[k] - unlit[k];
        }
        ++checked;
    }
    EXPECT_GE(checked, 3) << "rim points that mirror an even part of the room";
    EXPECT_GE(added, checked * 15) << "the room shows on the rim";
}

// The images the table, cue and balls name are in the generated data, in the formats and sizes the
// models are mapped for.
TEST(TableLookFiles, TheTableCueAndBallImagesArePresentInTheirFormatsAndSizes)
{
    struct CFile {
        const char* path;
        ImageFormat format;
        uint32_t width, height;
    };
    const CFile files[] = {
        {"pool_tex/table_cloth.tga", ImageFormat::Tga, 512, 512},
        {"pool_tex/table_wood.tga", ImageFormat::Tga, 512, 512},
        {"pool_tex/table_leather.tga", ImageFormat::Tga, 128, 128},
        {"pool_tex/table_pearl.tga", ImageFormat::Tga, 32, 32},
        {"pool_tex/kii/kiy_bg.dds", ImageFormat::Dds, 1024, 64},
        {"pool_tex/kii/kiy_w.dds", ImageFormat::Dds, 1024, 64},
        {"pool_tex/kii/kiy_rus.dds", ImageFormat::Dds, 1024, 64},
        {"pool_tex/ball_9.tga", ImageFormat::Tga, 512, 256},
        {"textures/ballshadow.dds", ImageFormat::Dds, 64, 64},
    };
    for (const CFile& f : files) {
        SCOPED_TRACE(f.path);
        std::ifstream in(std::filesystem::path(hostPathForWine(TK_GENERATED_MEDIA_DIR)) / f.path, std::ios::binary);
        ASSERT_TRUE(in);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const CImageHeader header = checkImageHeader(bytes);
        EXPECT_EQ(header.format, f.format);
        EXPECT_EQ(header.width, f.width);
        EXPECT_EQ(header.height, f.height);
    }
}

} // namespace
} // namespace Tk3D::Testing

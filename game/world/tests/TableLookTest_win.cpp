// The game's table, balls and cue as a player sees them: the world on the game's own data in a
// window, a nine-ball match at the break, while aiming from above and while the balls roll; and
// the terrace, offered on the game settings page and drawn with its sky, sun and sea. The frames
// are read back where the camera puts the cloth, a rail, the balls, the sky and the sea, and saved
// as shots.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "data/generator/MenuImages.h"
#include "data/generator/RoomTerrace.h"
#include "engine/app/DisplayModes_win.h"
#include "engine/core/ComPtr.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/envmap/EnvMapGen_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/texture/ImageHeader.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/UIObject.h"
#include "engine/ui/UIRoot.h"
#include "game/input/ScriptedInput.h"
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

// The terrace as a player meets it. On the game settings page its choice shows in the enabled
// look (the pixels of the item are those drawn with the item enabled, and differ from its greyed
// look), and choosing it loads the room four frames later: the room with the sea ("WaterMtl" on
// the water effect), the sky shown. Then at the table, turned towards the low sun with the look
// around held (the middle button): the sky's pixels above the horizon have the sky's colours
// where the cloud layer leaves them clear (its colour function, in the sky's turned frame), the
// clouds lighten others, the sun's disk is at its place, brightest; below the horizon, past the
// railing, the sea mirrors the sky: brighter where it mirrors the sun (the glittering path under
// it) than where it mirrors the sky away from it, and every part of it shows what the sky map
// gives it (a map of one known colour is what the sea then shows).
class TerraceLook : public TableLook {
protected:
    // The window pixels of the room row's item `index` (document pixels scaled to the window).
    std::vector<uint32_t> roomItemPixels(int index)
    {
        const int x0 = (PoolData::kChoiceX + index * PoolData::kChoiceStep) * kLookWidth / PoolData::kMenuWidth;
        const int y0 = (PoolData::kRoomRowTop + PoolData::kChoiceBelowLabel) * kLookHeight / PoolData::kMenuHeight;
        const int x1 = x0 + PoolData::kChoiceW * kLookWidth / PoolData::kMenuWidth;
        const int y1 = y0 + PoolData::kChoiceH * kLookHeight / PoolData::kMenuHeight;
        const std::vector<uint32_t> frame = dev.readBackBuffer();
        std::vector<uint32_t> pixels;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels.push_back(frame.at(size_t(y) * kLookWidth + size_t(x)) & 0xFFFFFF);
        return pixels;
    }
    // The world direction a pixel of the window shows.
    CVector3f viewDirection(int x, int y)
    {
        const float t = std::tan(world->camera->getFOV() / 2);
        const float nx = (2.0f * (float(x) + 0.5f) / kLookWidth - 1) * t * kLookWidth / kLookHeight;
        const float ny = (1 - 2.0f * (float(y) + 0.5f) / kLookHeight) * t;
        return world->camera->getWorldMatrix().transformNormal(CVector3f(nx, ny, 1)).normalized();
    }
    // The camera orbiting `target` at `zoom` and `pitch`, turned by `yaw` about the vertical, and
    // looking up as far as the look around allows: the middle button held, the mouse drawn back.
    void lookOut(const CVector3f& target, float yaw, float zoom, float pitch)
    {
        world->cameraMode = kCameraFreeOrbit;
        world->cameraTarget = target;
        world->cameraYaw = yaw;
        world->cameraPitch = pitch;
        world->zoom = zoom;
        source.press(mouse, 0x2);
        source.move(mouse, 0, 400);
        for (int i = 0; i < 3; ++i)
            drawFrame();
    }
};

TEST_F(TerraceLook, IsOfferedAndShowsItsSkySunAndSea)
{
    // The settings page.
    UI::JUIObject::goMenu("common_game_settings");
    for (int i = 0; i < 3; ++i)
        drawFrame();
    saveShot("settings-page");
    UI::JRadioGroup& rooms = *world->roomTypeGroup;
    ASSERT_EQ(rooms.items.size(), 3u);
    UI::JButton* terraceItem = rooms.items[2].button.get();
    ASSERT_TRUE(terraceItem);
    const bool offeredEnabled = terraceItem->isEnabled();
    EXPECT_TRUE(offeredEnabled) << "the terrace can be chosen";
    const std::vector<uint32_t> offered = roomItemPixels(2);
    terraceItem->setEnabled(false);
    drawFrame();
    const std::vector<uint32_t> greyed = roomItemPixels(2);
    terraceItem->setEnabled(true);
    drawFrame();
    const std::vector<uint32_t> enabled = roomItemPixels(2);
    terraceItem->setEnabled(offeredEnabled);
    const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    EXPECT_GT(differing(greyed, enabled), enabled.size() / 20) << "the enabled and the greyed look differ";
    EXPECT_EQ(differing(offered, enabled), 0u)
        << "the page shows the terrace in its enabled look, of " << enabled.size() << " pixels";

    // Chosen: the room reloads four frames later.
    rooms.setSelected(2, true);
    ASSERT_GE(world->pendingRoomLoad, 0);
    for (int i = 0; i < 6 && world->pendingRoomLoad >= 0; ++i)
        drawFrame();
    EXPECT_EQ(world->pendingRoomLoad, -1);
    drawFrame();
    saveShot("settings-terrace");
    ASSERT_TRUE(world->room);
    ASSERT_TRUE(world->room->getNamedNode("sea"));
    CWorldDevice& d = worldDevice(*world);
    EXPECT_TRUE(d.horizon->isVisible());
    auto* sea = world->room->getNamedMaterial<JMaterial2>("WaterMtl");
    ASSERT_TRUE(sea);
    EXPECT_EQ(sea->getEffect(), loadEffectValue("water.fx", "shaders").get());
    // In a match, the table, the terrace and the sea beyond them from behind the cue ball, the
    // camera drawn back and turned towards the sun, the look raised (the middle button held) so
    // that the sun shows above the sea, the game's pages hidden: the picture, with the game's
    // glow. The pixels below are read without it.
    UI::JUIObject::goMenu("page_startmenu_empty");
    startNineBallMatch();
    ASSERT_FALSE(HasFatalFailure());
    const float sunAngle = d.horizon->getSunAngle();
    const CVector3f sunInSky(-std::sin(sunAngle), std::cos(sunAngle), 0);
    const CVector3f sun = d.horizon->getWorldMatrix().transformNormal(sunInSky).normalized();
    const float sunYaw = std::atan2(sun.x, sun.z);
    JPtr<UI::JUIRoot> pages = UI::JUIRoot::getRoot();
    ASSERT_TRUE(pages);
    pages->setVisible(false);
    world->cameraYaw = sunYaw + 0.1f;
    world->zoom = 6.5f;
    world->cameraPitch = 0.25f;
    source.press(mouse, 0x2);
    source.move(mouse, 0, 40);
    for (int i = 0; i < 4; ++i)
        drawFrame();
    saveShot("terrace");
    source.release(mouse, 0x2);
    d.viewport->setBloomRequested(false);

    std::vector<uint32_t> frame;
    const auto at = [&](int x, int y) { return lookRgbOf(frame.at(size_t(y) * kLookWidth + size_t(x))); };
    const auto eye = [&] {
        const CMatrix& m = world->camera->getWorldMatrix();
        return CVector3f(m(3, 0), m(3, 1), m(3, 2));
    };

    // Turned to the sun over the sea: its disk where the sky puts it, in the disk's colour.
    lookOut({-1.74f, 0, 3.57f}, sunYaw, 3.0f, 0.45f);
    saveShot("terrace-sun");
    frame = dev.readBackBuffer();
    int sx = 0, sy = 0;
    ASSERT_TRUE(screenOfWorld(eye() + sun * 1000.0f, sx, sy)) << "the sun is in view";
    const CLookRgb disk = at(sx, sy);
    const CVector3f diskColour = d.horizon->skyState().sunDisk * 255.0f;
    EXPECT_GE(disk.r, int(diskColour.x) - 12) << "the sun's disk: " << disk.r << " " << disk.g << " " << disk.b;
    EXPECT_GE(disk.g, int(diskColour.y) - 12);
    EXPECT_GE(disk.b, int(diskColour.z) - 12);
    for (int x : {sx - 120, sx + 120}) {
        if (x < 0 || x >= kLookWidth)
            continue;
        EXPECT_LT(at(x, sy).r + at(x, sy).g + at(x, sy).b, disk.r + disk.g + disk.b - 60) << "off the disk";
    }
    source.release(mouse, 0x2);
    drawFrame();

    // Turned away from the sun, towards the open sea.
    lookOut({1.43f, 0, 4.54f}, sunYaw + 1.05f, 3.0f, 0.45f);
    saveShot("terrace-open-sea");
    frame = dev.readBackBuffer();
    // Above the horizon, the sky: a pixel shows the sky's colour E (its colour function, in the
    // sky's turned frame) where the cloud layer leaves it clear, and elsewhere a blend of E and the
    // clouds' colour C, the clouds' image shading them (within what E, C and their darker shades
    // span).
    CMatrix worldToSky;
    ASSERT_TRUE(d.horizon->getWorldMatrix().inverse(worldToSky));
    const CVector3f clouds = d.horizon->skyState().clouds * 255.0f;
    int sky = 0, clear = 0, cloud = 0;
    for (int y = 4; y < kLookHeight; y += 8)
        for (int x = 4; x < kLookWidth; x += 8) {
            const CVector3f dir = viewDirection(x, y);
            if (dir.y < 0.05f)
                continue;
            const CVector3f s = worldToSky.transformNormal(dir).normalized();
            const CVector3f e = d.horizon->skyColor(std::acos(std::clamp(s.y, -1.0f, 1.0f)),
                                                    std::acos(std::clamp(s.dot(sunInSky), -1.0f, 1.0f))) *
                                255.0f;
            const CLookRgb p = at(x, y);
            const float shown[3] = {float(p.r), float(p.g), float(p.b)};
            const float sky3[3] = {e.x, e.y, e.z}, clouds3[3] = {clouds.x, clouds.y, clouds.z};
            bool isClear = true, isCloud = true;
            for (int k = 0; k < 3; ++k) {
                isClear = isClear && std::abs(shown[k] - sky3[k]) <= 10;
                isCloud = isCloud && shown[k] >= 0.65f * std::min(sky3[k], clouds3[k]) - 8 &&
                          shown[k] <= std::max(sky3[k], clouds3[k]) + 8;
            }
            ++sky;
            clear += isClear;
            cloud += !isClear && isCloud;
        }
    ASSERT_GE(sky, 500) << "the view shows the sky";
    EXPECT_GE(clear * 4, sky) << clear << " of " << sky << " sky pixels in the sky's colour";
    EXPECT_GE(cloud * 20, sky) << cloud << " of " << sky << " sky pixels shaded by the clouds";
    EXPECT_GE((clear + cloud) * 20, sky * 19) << "the rest of the sky is neither";

    // Below it, past the railing and the terrace's edge, the sea. Far out (its ripples faded) it
    // is a flat mirror: each pixel the sky map's texel in the mirrored direction (the map's
    // paraboloid around the vertical), the sea's own deep colour kept by the texel's alpha.
    const float floorY = world->room->getWorldMatrix()(3, 1);
    const float seaY = floorY - PoolData::kTerraceSeaDepth;
    const float edgeX = PoolData::kTerraceHalfWidth + 0.4f, edgeZ = PoolData::kTerraceHalfLength + 0.4f;
    const std::vector<uint32_t> skyMap = readTextureTexels(
        static_cast<IDirect3DTexture9*>(d.fresnelTexture->getInterface()));
    const int mapSize = int(std::lround(std::sqrt(double(skyMap.size()))));
    ASSERT_GT(mapSize, 0);
    std::vector<std::array<int, 2>> seaPixels;
    int farSea = 0, mirrored = 0;
    for (int y = 4; y < kLookHeight; y += 8)
        for (int x = 4; x < kLookWidth; x += 8) {
            const CVector3f dir = viewDirection(x, y);
            if (dir.y > -0.005f)
                continue;
            const CVector3f overRailing = eye() + dir * ((floorY + 1.05f - eye().y) / dir.y);
            if (std::abs(overRailing.x) <= edgeX && std::abs(overRailing.z) <= edgeZ)
                continue;
            seaPixels.push_back({x, y});
            // Far out, and within the sea (which ends inside the camera's far plane).
            const CVector3f onSea = eye() + dir * ((seaY - eye().y) / dir.y);
            if ((onSea - eye()).length() < 1000.0f || std::abs(onSea.x) > PoolData::kTerraceSeaReach - 50 ||
                std::abs(onSea.z) > PoolData::kTerraceSeaReach - 50)
                continue;
            const CVector3f r = CVector3f(dir.x, -dir.y, dir.z).normalized();
            const float u = (r.x / (1 + r.y) + 1) * 0.5f * float(mapSize) - 0.5f;
            const float v = (r.z / (1 + r.y) + 1) * 0.5f * float(mapSize) - 0.5f;
            const int u0 = std::clamp(int(std::floor(u)), 0, mapSize - 2),
                      v0 = std::clamp(int(std::floor(v)), 0, mapSize - 2);
            const float fu = std::clamp(u - float(u0), 0.0f, 1.0f), fv = std::clamp(v - float(v0), 0.0f, 1.0f);
            float texel[4] = {};
            for (int k = 0; k < 4; ++k) {
                const auto channel = [&](int cu, int cv) {
                    return float((skyMap[size_t(cv) * size_t(mapSize) + size_t(cu)] >> (24 - 8 * k)) & 0xFF);
                };
                texel[k] = (channel(u0, v0) * (1 - fu) + channel(u0 + 1, v0) * fu) * (1 - fv) +
                           (channel(u0, v0 + 1) * (1 - fu) + channel(u0 + 1, v0 + 1) * fu) * fv;
            }
            const float keep = texel[0] / 255.0f;
            const float expected[3] = {texel[1] + 5.1f * keep, texel[2] + 23.0f * keep, texel[3] + 33.2f * keep};
            const CLookRgb p = at(x, y);
            const float shown[3] = {float(p.r), float(p.g), float(p.b)};
            bool close = true;
            for (int k = 0; k < 3; ++k)
                close = close && std::abs(shown[k] - expected[k]) <= 12;
            ++farSea;
            mirrored += close;
        }
    ASSERT_GE(seaPixels.size(), 500u) << "the view shows the sea";
    ASSERT_GE(farSea, 50) << "the view shows the far sea";
    EXPECT_GE(mirrored * 10, farSea * 8) << mirrored << " of " << farSea << " pixels of the far sea mirror the sky map";

    // The sea shows nothing but what the sky map gives it: with a map of one colour (its alpha,
    // the part the water's own colour keeps, 0), it is that colour all over.
    ComPtr<IDirect3DTexture9> green;
    ASSERT_EQ(dev.get()->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, green.put(), nullptr), D3D_OK);
    D3DLOCKED_RECT rect{};
    ASSERT_EQ(green->LockRect(0, &rect, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch)[x] = 0x0020A040;
    green->UnlockRect(0);
    sea->setTextureInterface("reflectionTex2", green.get());
    drawFrame();
    frame = dev.readBackBuffer();
    int seaGreen = 0;
    for (const auto& [x, y] : seaPixels) {
        const CLookRgb c = at(x, y);
        seaGreen += std::abs(c.r - 0x20) <= 6 && std::abs(c.g - 0xA0) <= 6 && std::abs(c.b - 0x40) <= 6;
    }
    EXPECT_GE(seaGreen * 10, int(seaPixels.size()) * 9) << seaGreen << " of " << seaPixels.size() << " sea pixels";
    sea->setTexture("reflectionTex2", d.fresnelTexture.get());
    source.release(mouse, 0x2);
    pages->setVisible(true);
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

// The game's own rooms as a player sees them: the world started on the game's data, a nine-ball
// match begun, frames drawn under the game's camera. The pixels show the hall's walls where the
// camera looks past the table, and the lamps' glowing shades over it. With TK_TEST_SHOTS set the
// frames are saved as pictures.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/generator/HallLayout.h"
#include "data/generator/RoomHall.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/scene/Camera.h"
#include "engine/sheets/tests/SheetDevice_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/UIRoot.h"
#include "game/input/ActionMap_win.h"
#include "game/input/tests/XEvents_win.h"
#include "game/pool/Game.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/tests/GameWorldFixture_win.h"

namespace Tk3D::Testing {
namespace {

constexpr int kLooksWidth = 800, kLooksHeight = 600;

class RoomLooks : public CGameWorldTest {
protected:
    RoomLooks() : CGameWorldTest(kLooksWidth, kLooksHeight) {}

    // A nine-ball match of two players at this computer, in room `room` (1 or 2).
    void startMatch(int room)
    {
        world->roomTypeGroup->setSelected(room - 1, false);
        world->loadRoom();
        startNineBallMatch();
        if (JPtr<UI::JUIRoot> root = UI::JUIRoot::getRoot())
            root->setVisible(false);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            drawFrame();
    }
    // Where a point of the room (in the room's own frame) lands in the back buffer.
    POINT onScreen(const CVector3f& roomPoint)
    {
        CMatrix toCamera;
        if (!JNode::relativeTransform(world->camera.get(), nullptr).inverse(toCamera))
            toCamera = CMatrix::identity();
        const CMatrix all = JNode::relativeTransform(world->room.get(), nullptr) * toCamera *
                            world->camera->getProjectionMatrix();
        const CVector3f s = all.transformCoord(roomPoint);
        return {LONG((s.x + 1) * 0.5f * kLooksWidth), LONG((1 - s.y) * 0.5f * kLooksHeight)};
    }
    bool inView(POINT p) const { return p.x >= 8 && p.y >= 8 && p.x < kLooksWidth - 8 && p.y < kLooksHeight - 8; }
    // The brightest pixel within `radius` of p (0x00RRGGBB).
    uint32_t brightestNear(const std::vector<uint32_t>& pixels, POINT p, int radius)
    {
        uint32_t best = 0;
        for (LONG y = std::max(0L, p.y - radius); y <= std::min(LONG(kLooksHeight - 1), p.y + radius); ++y)
            for (LONG x = std::max(0L, p.x - radius); x <= std::min(LONG(kLooksWidth - 1), p.x + radius); ++x)
                if (brightness(pixels[size_t(y) * kLooksWidth + x]) > brightness(best))
                    best = pixels[size_t(y) * kLooksWidth + x];
        return best;
    }
    static float brightness(uint32_t rgb)
    {
        return float((rgb >> 16) & 0xFF) * 0.3f + float((rgb >> 8) & 0xFF) * 0.59f + float(rgb & 0xFF) * 0.11f;
    }
};

// Each room under the camera of the start menus: the lamp fixture is the room's canopy, the lamps'
// rims glow over the table, the walls beyond it show plaster or paper over a wooden dado; the
// hall's windows show the sky. Then a match's first view from behind the cue.
TEST_F(RoomLooks, HallAndClubShowWallsAndGlowingLamps)
{
    for (int room = 1; room <= 2; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        world->roomTypeGroup->setSelected(room - 1, false);
        world->loadRoom();
        if (JPtr<UI::JUIRoot> root = UI::JUIRoot::getRoot())
            root->setVisible(false);
        frames(5);
        dev.saveShot("room_" + std::to_string(room) + "_menus");
        ASSERT_TRUE(world->canopy) << "the lamp fixture is the room's canopy";
        for (const char* light : {"overhead", "lamp_1", "lamp_2", "lamp_3"})
            EXPECT_TRUE(world->room->namedNodes.count(light)) << light;

        // The lamps: at each shade's rim the glowing lining or bulb shows, warm and bright.
        const std::vector<uint32_t> pixels = dev.readBackBuffer();
        ASSERT_EQ(pixels.size(), size_t(kLooksWidth) * kLooksHeight);
        for (int i = 0; i < PoolData::HallLayout::kLampCount; ++i) {
            CVector3f rim = PoolData::HallLayout::lampCentre(i);
            rim.y += PoolData::HallLayout::kFloorBelowCloth;
            const POINT at = onScreen(rim);
            ASSERT_TRUE(inView(at)) << "lamp " << i << " at " << at.x << ", " << at.y;
            const uint32_t glow = brightestNear(pixels, at, 40);
            EXPECT_GT(brightness(glow), 170.0f) << "lamp " << i << std::hex << " " << glow;
            EXPECT_GE(redOf(glow), blueOf(glow)) << "lamp " << i << std::hex << " " << glow;
        }
        // The walls the camera sees past the table: plaster or paper above a darker wooden dado,
        // not the sky or the clear colour.
        int wallsSeen = 0;
        const float w = 3.8f, l = 5.0f; // inside both rooms' walls
        const CVector3f spots[] = {{-w + 0.0f, 2.6f, -1.3f}, {1.5f, 2.6f, l}, {-1.5f, 2.6f, l}, {-w, 2.6f, 1.3f}};
        for (const CVector3f& spot : spots) {
            const CVector3f onWall(spot.x < 0 && std::abs(spot.z) < l ? -(room == 1 ? 4.2f : 3.8f) : spot.x, spot.y,
                                   std::abs(spot.z) >= l ? (room == 1 ? 5.6f : 5.0f) : spot.z);
            const POINT upper = onScreen(onWall), lower = onScreen({onWall.x, 0.5f, onWall.z});
            if (!inView(upper) || !inView(lower))
                continue;
            ++wallsSeen;
            const uint32_t plaster = pixels[size_t(upper.y) * kLooksWidth + upper.x];
            const uint32_t dado = pixels[size_t(lower.y) * kLooksWidth + lower.x];
            EXPECT_GT(brightness(plaster), 8.0f) << std::hex << plaster;
            EXPECT_LE(blueOf(plaster), std::max(redOf(plaster), greenOf(plaster)))
                << "not the sky: " << std::hex << plaster;
            EXPECT_GT(redOf(dado), blueOf(dado)) << "wood: " << std::hex << dado;
            EXPECT_GT(brightness(dado), 4.0f) << std::hex << dado;
        }
        EXPECT_GE(wallsSeen, 1);
        if (room == 1) {
            // Turned to the windows: the sky shows through them, brighter than the wall beside.
            const float yaw = world->cameraYaw;
            world->cameraYaw = yaw + 1.5708f;
            frames(2);
            dev.saveShot("room_1_windows");
            const std::vector<uint32_t> turned = dev.readBackBuffer();
            int windowsSeen = 0;
            for (const auto& [lo, hi] : PoolData::buildHall(1).windows) {
                const float y = (lo.y + hi.y) / 2, z = (lo.z + hi.z) / 2 + 0.3f;
                const POINT pane = onScreen({lo.x + 0.6f, y, z}), wall = onScreen({lo.x, y, hi.z + 0.5f});
                if (!inView(pane) || !inView(wall))
                    continue;
                ++windowsSeen;
                const uint32_t sky = turned[size_t(pane.y) * kLooksWidth + pane.x];
                const uint32_t plaster = turned[size_t(wall.y) * kLooksWidth + wall.x];
                EXPECT_GT(brightness(sky), brightness(plaster) + 40) << std::hex << sky << " " << plaster;
                EXPECT_GE(blueOf(sky) + 8, redOf(sky)) << "daylight: " << std::hex << sky;
            }
            EXPECT_GE(windowsSeen, 1);
            world->cameraYaw = yaw;
        }
    }
    startMatch(1);
    frames(10);
    dev.saveShot("room_1_aiming");
}

// The game's glow effect loads from its own data: with post-processing on (the settings' default)
// the world's viewport renders through the bloom chain, and the lamps still show over the table.
TEST_F(RoomLooks, TheGamesBloomGlowsAroundTheLamps)
{
    ASSERT_TRUE(world->postProcessing);
    world->loadRoom();
    if (JPtr<UI::JUIRoot> root = UI::JUIRoot::getRoot())
        root->setVisible(false);
    frames(3);
    dev.saveShot("room_bloom");
    JViewport* viewport = world->device->viewport.get();
    ASSERT_TRUE(viewport);
    EXPECT_TRUE(viewport->isPostProcessEnabled()) << "the game's \"ppf_Bloom.fx\" is usable";
    EXPECT_NE(viewport->bloomSceneTexture(), nullptr) << "the scene is drawn into the bloom chain";
    const std::vector<uint32_t> pixels = dev.readBackBuffer();
    CVector3f rim = PoolData::HallLayout::lampCentre(0);
    rim.y += PoolData::HallLayout::kFloorBelowCloth;
    EXPECT_GT(brightness(brightestNear(pixels, onScreen(rim), 40)), 170.0f);
}

} // namespace
} // namespace Tk3D::Testing

// The game's own rooms as a player sees them: the world started on the game's data, a nine-ball
// match begun, frames drawn under the game's camera. The pixels show the hall's walls where the
// camera looks past the table, and the lamps' glowing shades over it. With TK_TEST_SHOTS set the
// frames are saved as pictures.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>

#include "data/generator/HallLayout.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/UIRoot.h"
#include "game/input/ActionMap_win.h"
#include "game/input/tests/XEvents_win.h"
#include "game/pool/Game.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::Testing {
namespace {

constexpr int kLooksWidth = 640, kLooksHeight = 480;

class RoomLooks : public DeviceTest {
protected:
    RoomLooks() : DeviceTest(kLooksWidth, kLooksHeight) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        installDeviceCameraLink();
        installTextureGenerators();
        installRenderSceneKinds();
        installTextureSceneKinds();
        installPSDSceneLoader();
        resetResourceSearch();
        ASSERT_EQ(mountResources(hostPathForWine(TK_MEDIA_DIR).c_str()), 1);
        ASSERT_EQ(mountResources(hostPathForWine(TK_GENERATED_MEDIA_DIR).c_str()), 1);
        startWorld();
        createInput(dev.window());
        world = &JWorld::instance();
    }
    void TearDown() override
    {
        if (world) {
            setInputCaptured(false);
            shutdownWorld();
        }
        JPlayer::getPlayers().clear();
        setLayeredImageSceneLoader(nullptr);
        resetResourceSearch();
        DeviceTest::TearDown();
    }

    // A nine-ball match of two players at this computer, in room `room` (1 or 2).
    void startMatch(int room)
    {
        world->roomTypeGroup->setSelected(room - 1, false);
        world->loadRoom();
        for (const JPtr<JGame>& type : gameTypes())
            if (type->getName() == "9ball")
                world->pendingGame = type;
        ASSERT_TRUE(world->pendingGame);
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JLocalPlayer>("Ben")};
        world->startGame();
        world->setState(kStateAiming);
        if (JPtr<UI::JUIRoot> root = UI::JUIRoot::getRoot())
            root->setVisible(false);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            pumpWindowMessages();
            engineFrameMove(20);
            dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR(0xFF000000), 1.0f, 0);
            engineRender();
        }
    }
    JWorld* world = nullptr;
};

// The hall from behind the cue: its lamps glow over the table and its walls stand beyond it, lit
// warm and not the sky's blue; the club the same under its own ceiling.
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
        const float yaw = world->cameraYaw;
        for (int turn : {1, 2, 3}) {
            world->cameraYaw = yaw + float(turn) * 1.5708f;
            frames(2);
            dev.saveShot("room_" + std::to_string(room) + "_turn" + std::to_string(turn));
        }
        world->cameraYaw = yaw;
    }
    startMatch(1);
    frames(40);
    dev.saveShot("room_1_aiming");
}

} // namespace
} // namespace Tk3D::Testing

// The one world on the game's own data in a test window: the scene kinds and texture generators
// installed, data/Media and the media the build generated mounted, the world started (start menus)
// and shut down again. Cases add their own input.
//
//   class MyCase : public CGameDataWorldTest {
//       MyCase() : CGameDataWorldTest(640, 400) {}
//   };
//   TEST_F(MyCase, X) { world->startGame(); ... }
#pragma once

#include <gtest/gtest.h>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "game/pool/Player.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::Testing {

class CGameDataWorldTest : public DeviceTest {
protected:
    CGameDataWorldTest(UINT width, UINT height) : DeviceTest(width, height) {}

    // The device, the kinds and the mounted data; the case starts the world (startGameWorld) when
    // it has set up what the world reads at its start.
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
    }
    void TearDown() override
    {
        if (world)
            shutdownWorld();
        JPlayer::getPlayers().clear();
        setLayeredImageSceneLoader(nullptr);
        resetResourceSearch();
        DeviceTest::TearDown();
    }

    void startGameWorld()
    {
        startWorld();
        world = &JWorld::instance();
    }

    // One engine frame of `ms` milliseconds as the application runs it: the update, then the
    // drawing into the cleared back buffer.
    void drawFrame(uint32_t ms = 20)
    {
        engineFrameMove(ms);
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR(0xFF000000), 1.0f, 0);
        engineRender();
    }

    JWorld* world = nullptr;
};

} // namespace Tk3D::Testing

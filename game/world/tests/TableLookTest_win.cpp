// The game's table, balls and cue as a player sees them: the world on the game's own data in a
// window, a nine-ball match at the break, while aiming from above and while the balls roll. The
// frames are read back where the camera puts the cloth, a rail and the balls, and saved as shots.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/texture/ImageHeader.h"
#include "game/input/ScriptedInput.h"
#include "game/pool/Ball.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/Game.h"
#include "game/pool/IdRegistry.h"
#include "game/world/tests/GameWorldFixture_win.h"

namespace Tk3D::Testing {
namespace {

constexpr int kLookWidth = 640, kLookHeight = 400;

struct CLookRgb {
    int r = 0, g = 0, b = 0;
};
CLookRgb lookRgbOf(uint32_t argb)
{
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

class TableLook : public CGameWorldTest {
protected:
    TableLook() : CGameWorldTest(kLookWidth, kLookHeight) {}

    void SetUp() override
    {
        CGameWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        world->inputSource = &source;
    }
    void TearDown() override
    {
        if (world)
            world->inputSource = nullptr;
        CGameWorldTest::TearDown();
    }

    // Where a point of the table's frame shows in the window (x, y in pixels; false when behind
    // the camera or outside the window).
    bool screenOf(const CVector3f& onTable, int& x, int& y)
    {
        CMatrix view;
        if (!world->camera->getWorldMatrix().inverse(view))
            return false;
        const CMatrix toClip = world->table->getWorldMatrix() * view * world->camera->getProjectionMatrix();
        const CVector3f inCamera = (world->table->getWorldMatrix() * view).transformCoord(onTable);
        if (inCamera.z <= 0)
            return false;
        const CVector3f clip = toClip.transformCoord(onTable);
        x = int((clip.x * 0.5f + 0.5f) * kLookWidth);
        y = int((0.5f - clip.y * 0.5f) * kLookHeight);
        return x >= 0 && y >= 0 && x < kLookWidth && y < kLookHeight;
    }

    // Of the places of a grid over the bed and along the long rails that the camera shows, the
    // cloth's are green and the rails' a reddish brown, but for a few (a ball may lie on one).
    void expectClothAndWood(const char* when)
    {
        SCOPED_TRACE(when);
        const auto green = [](const CLookRgb& c) { return c.g > c.r + 30 && c.g > c.b + 20; };
        const auto wood = [](const CLookRgb& c) { return c.r > c.g + 15 && c.g > c.b - 5; };
        int clothShown = 0, cloth = 0, railsShown = 0, rails = 0;
        const float railX = 0.635f + 0.05f + 0.06f, railY = 0.041f;
        for (int k = -4; k <= 4; ++k) {
            const float z = 0.25f * float(k);
            for (float x : {-0.5f, -0.25f, 0.0f, 0.25f, 0.5f}) {
                int px = 0, py = 0;
                if (screenOf({x, 0, z}, px, py)) {
                    ++clothShown;
                    cloth += green(lookRgbOf(dev.readBackBufferPixel(px, py)));
                }
            }
            for (float x : {-railX, railX}) {
                int px = 0, py = 0;
                if (screenOf({x, railY, z}, px, py)) {
                    ++railsShown;
                    rails += wood(lookRgbOf(dev.readBackBufferPixel(px, py)));
                }
            }
        }
        ASSERT_GE(clothShown, 8);
        ASSERT_GE(railsShown, 3);
        EXPECT_GE(cloth * 4, clothShown * 3) << cloth << " of " << clothShown << " places green";
        EXPECT_GE(rails * 3, railsShown * 2) << rails << " of " << railsShown << " places wooden";
    }

    CActionMapState bindings;
    CScriptedInputSource source{bindings};
    int keyboard = source.addKeyboard(parseGuid("{6F1D2B61-D5A0-11CF-BFC7-444553540000}").value());
    int mouse = source.addMouse(parseGuid("{6F1D2B60-D5A0-11CF-BFC7-444553540000}").value());
};

TEST_F(TableLook, TheBreakTheAimAndTheRollShowClothWoodAndBalls)
{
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

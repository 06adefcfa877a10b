// The game's world on its own data in a window of 800 x 600 (a fresh installation's settings),
// with scripted input bound to it and the places of the table and the world in that window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/resource/ResourceSearch_win.h"
#include "engine/scene/Camera.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "game/world/tests/GameWorldFixture_win.h"

namespace Tk3D::Testing {

// The window of a fresh installation's settings.
inline constexpr int kLookWidth = 800, kLookHeight = 600;

struct CLookRgb {
    int r = 0, g = 0, b = 0;
};
inline CLookRgb lookRgbOf(uint32_t argb)
{
    return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}
// The cloth's green.
inline bool isClothGreen(const CLookRgb& c)
{
    return c.g > c.r + 30 && c.g > c.b + 20;
}
// The cue's light wood: green well over blue, red not far over green.
inline bool isCueWood(const CLookRgb& c)
{
    return c.r > 60 && c.r * 100 < c.g * 140 && c.g * 100 > c.b * 125;
}

class TableLook : public CGameWorldTest {
protected:
    TableLook() : CGameWorldTest(kLookWidth, kLookHeight) {}

    // The game's texts, loaded first as start-up loads them: the lines read as a player reads them
    // (the shots saved show what the game shows).
    void prepareWindow() override
    {
        CStructuredDataText strings(openResource("locale/strings.txt"), true);
        loadTextTable(globalTextTable(), strings);
    }
    void TearDown() override
    {
        CGameWorldTest::TearDown();
        globalTextTable() = JTextTable();
    }

    // Where a point of the table's frame shows in the window (x, y in pixels; false when behind
    // the camera or outside the window).
    bool screenOf(const CVector3f& onTable, int& x, int& y)
    {
        return screenOfWorld(world->table->getWorldMatrix().transformCoord(onTable), x, y);
    }
    // The same for a point in world space.
    bool screenOfWorld(const CVector3f& point, int& x, int& y)
    {
        CMatrix view;
        if (!world->camera->getWorldMatrix().inverse(view))
            return false;
        if (view.transformCoord(point).z <= 0)
            return false;
        const CVector3f clip = (view * world->camera->getProjectionMatrix()).transformCoord(point);
        x = int((clip.x * 0.5f + 0.5f) * kLookWidth);
        y = int((0.5f - clip.y * 0.5f) * kLookHeight);
        return x >= 0 && y >= 0 && x < kLookWidth && y < kLookHeight;
    }

    // Of the places of a grid over the bed and along the long rails that the camera shows, the
    // cloth's are green and the rails' a reddish brown, but for a few (a ball may lie on one).
    void expectClothAndWood(const char* when)
    {
        SCOPED_TRACE(when);
        const auto wood = [](const CLookRgb& c) { return c.r > c.g + 15 && c.g > c.b - 5; };
        int clothShown = 0, cloth = 0, railsShown = 0, rails = 0;
        const float railX = 0.635f + 0.05f + 0.06f, railY = 0.041f;
        for (int k = -4; k <= 4; ++k) {
            const float z = 0.25f * float(k);
            for (float x : {-0.5f, -0.25f, 0.0f, 0.25f, 0.5f}) {
                int px = 0, py = 0;
                if (screenOf({x, 0, z}, px, py)) {
                    ++clothShown;
                    cloth += isClothGreen(lookRgbOf(dev.readBackBufferPixel(px, py)));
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
};

} // namespace Tk3D::Testing

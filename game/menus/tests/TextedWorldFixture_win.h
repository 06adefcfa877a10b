// The world started on the game's own data with the game's texts loaded first, as start-up loads
// them, so that the menus show what a player reads (a window of 640 x 480 unless the test names
// another).
#pragma once

#include "engine/resource/ResourceSearch_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "game/world/tests/GameWorldFixture_win.h"

namespace Tk3D::Testing {

class CTextedWorldTest : public CGameWorldTest {
protected:
    explicit CTextedWorldTest(UINT width = 640, UINT height = 480) : CGameWorldTest(width, height) {}

    void prepareWindow() override
    {
        CStructuredDataText strings(openResource("locale/strings.txt"), true);
        loadTextTable(globalTextTable(), strings);
    }
    void TearDown() override
    {
        globalTextTable() = JTextTable();
        CGameWorldTest::TearDown();
    }
};

} // namespace Tk3D::Testing

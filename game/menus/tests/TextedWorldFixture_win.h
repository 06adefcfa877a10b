// The world started on the game's own data with the game's texts loaded first, as start-up loads
// them, so that the menus show what a player reads (640 x 480 window).
#pragma once

#include "engine/resource/ResourceSearch_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "game/world/tests/GameWorldFixture_win.h"

namespace Tk3D::Testing {

class CTextedWorldTest : public CGameWorldTest {
protected:
    CTextedWorldTest() : CGameWorldTest(640, 480) {}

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

// The join page on the game's own data: the session list shows every name a host publishes by
// default whole, so that the sessions of two hosts can be told apart.
#include <gtest/gtest.h>

#include <string>

#include "engine/resource/ResourceSearch_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/ui/GdiTextMeasurer_win.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/TextFit.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/MultiplayerPages_win.h"
#include "game/net/SessionData.h"
#include "game/world/tests/GameWorldFixture_win.h"

namespace Tk3D::Testing {
namespace {

class JoinPageLook : public CGameWorldTest {
protected:
    JoinPageLook() : CGameWorldTest(640, 480) {}

    void SetUp() override
    {
        CGameWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        CStructuredDataText strings(openResource("locale/strings.txt"), true);
        loadTextTable(globalTextTable(), strings);
    }
    void TearDown() override
    {
        globalTextTable() = JTextTable();
        CGameWorldTest::TearDown();
    }
};

TEST_F(JoinPageLook, EveryDefaultSessionNameShowsWholeInTheSessionList)
{
    JPtr<UI::JScrollTable> sessions;
    getPageControl("page_multiplayer_join", "table0", sessions);
    ASSERT_FALSE(sessions->columnWidths.empty());
    JTextSheet* cell = sessions->cell(0, 0);
    ASSERT_TRUE(cell && cell->textImage()) << "the session list has no text cell";
    // The default name's number has four digits: each digit four times covers the widest.
    for (const JPtr<JGame>& type : gameTypes())
        for (int32_t digit = 1; digit <= 9; ++digit) {
            const std::string name = sessionNameText(defaultSessionName(digit * 1111),
                                                     getText("gname_" + type->getName()));
            EXPECT_EQ(UI::fitTextToWidth(name, sessions->columnWidths[0], *cell->textImage(), UI::gdiTextMeasurer()),
                      name);
        }
}

} // namespace
} // namespace Tk3D::Testing

// The menus' rules without a device: the quit flow, the statistics page's name, the cue textures
// and the room scenes of the game settings' items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/MenuRules.h"

namespace Tk3D {
namespace {

TEST(MenuRulesTest, QuitFlow)
{
    // IngameQuit rows go through ingameQuitEffect; StartMenuQuit and ConfirmYes rows share
    // quitEffect, which takes the paused flag alone.
    enum class Control { StartMenuQuit, IngameQuit, ConfirmYes };
    struct CRow {
        const char* where;
        Control control;
        bool paused;
        // Read for IngameQuit rows only, so its value in the other rows cannot change their
        // result.
        bool resumeEnabled;
        QuitEffect effect;
    };
    // AskToQuit is expected only when the game is paused and can resume. With resumeEnabled false,
    // the in-game rows expect what quitEffect gives: BackToStartMenu if paused, else EndProgram.
    const std::vector<CRow> rows = {
        {"start menu", Control::StartMenuQuit, false, true, QuitEffect::EndProgram},
        {"in-game menu", Control::IngameQuit, true, true, QuitEffect::AskToQuit},
        {"popup_query_quit", Control::ConfirmYes, true, true, QuitEffect::BackToStartMenu},
        {"in-game menu after the other player left", Control::IngameQuit, true, false, QuitEffect::BackToStartMenu},
        {"quit that cannot resume, not paused", Control::IngameQuit, false, false, QuitEffect::EndProgram},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.where);
        const QuitEffect effect = row.control == Control::IngameQuit ? ingameQuitEffect(row.paused, row.resumeEnabled)
                                                                     : quitEffect(row.paused);
        EXPECT_EQ(effect, row.effect);
    }
    EXPECT_EQ(quitEffect(false), QuitEffect::EndProgram) << "the start menu's quit whatever resumegame shows";
}

TEST(MenuRulesTest, NamesOfPagesTexturesAndRooms)
{
    EXPECT_EQ(statsPageName("9ball"), "page_stats_9ball");
    EXPECT_EQ(statsPageName("billiard"), "page_stats_billiard");

    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(cueTextureName(0), "kiy_bg.dds");
    EXPECT_STREQ(cueTextureName(1), "kiy_w.dds");
    EXPECT_STREQ(cueTextureName(2), "kiy_rus.dds");
    // Indices 0 to 2 have textures; -1 and 3 test just past both ends, and the expected result is
    // a null pointer, not an empty name.
    for (int32_t outside : {-1, 3, 1000, INT32_MIN})
        EXPECT_EQ(cueTextureName(outside), nullptr) << outside;

    // Rooms count from 0 but scene names from 1, so index 2 gives room_3.scn.
    EXPECT_EQ(roomSceneName(0), "room_1.scn");
    EXPECT_EQ(roomSceneName(2), "room_3.scn");
}

} // namespace
} // namespace Tk3D

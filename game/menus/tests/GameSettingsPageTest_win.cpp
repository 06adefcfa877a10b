// The game settings page: the four groups prepared from the registered game types, the only
// selectable table and the rooms that exist; the choices' effects (the pending game type, a
// deferred room reload, the cue's texture) and their edge cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/effectmaterial/Material2_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/tests/ImageFiles.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/tests/MenuFixture_win.h"
#include "tests/support/ErrorText.h"

namespace Tk3D::Testing {
namespace {

// The tests act on the world's radio groups after bindAll has prepared them, so anything the
// preparation looks at is set up before that call.
class GameSettingsPageTest : public CMenuFixture {
protected:
    UI::JButton* item(UI::JRadioGroup& group, size_t i) { return group.items.at(i).button.get(); }
    // Makes the rooms of these numbers exist in "Models".
    void provideRooms(const std::vector<int>& numbers)
    {
        // The content is no real scene; for these tests the file only has to exist.
        for (int n : numbers)
            files.write("Models/room_" + std::to_string(n) + ".scn", std::string("room"));
    }
};

TEST_F(GameSettingsPageTest, GameTypeItemsMatchRegisteredTypesWhateverTheirCase)
{
    // "Billiard" differs from the registered "billiard" only in case. The "!" marks a type whose
    // picture has a "disabled" look and is not part of the item's name.
    const std::vector<std::string> types = {"9ball", "Billiard", "snooker!", "carom"};
    ui.build(types, 3, 3);
    bindAll();
    UI::JRadioGroup& group = *world().gameTypeGroup;
    struct CItem {
        const char* name;
        bool enabled;
        bool visible;
    };
    const std::vector<CItem> expected = {
        {"9ball", true, true},
        {"Billiard", true, true},
        {"snooker", false, true}, // greyed: its picture has a "disabled" look
        {"carom", true, false},   // no "disabled" look: not shown
    };
    // Stops the test on a wrong count, since too short a list would make item() throw from at().
    ASSERT_EQ(group.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(item(group, i)->name(), expected[i].name);
        EXPECT_EQ(item(group, i)->isEnabled(), expected[i].enabled);
        EXPECT_EQ(item(group, i)->isVisible(), expected[i].visible);
    }

    group.setSelected(1, true);
    EXPECT_EQ(world().pendingGame.get(), findGameType("billiard"));
    // A hidden item is still enabled and may be chosen; it brings no game type.
    group.setSelected(3, true);
    EXPECT_EQ(world().pendingGame.get(), findGameType("billiard"));
}

TEST_F(GameSettingsPageTest, OnlyTheSecondTableAndTheRoomsThatExistCanBeChosen)
{
    // The files must exist before bindAll, which decides what is enabled. Room numbers start at 1
    // and items at 0, so rooms 1 and 3 enable items 0 and 2.
    provideRooms({1, 3});
    bindAll();
    UI::JRadioGroup& tables = *world().tableTypeGroup;
    UI::JRadioGroup& rooms = *world().roomTypeGroup;
    EXPECT_FALSE(item(tables, 0)->isEnabled());
    EXPECT_TRUE(item(tables, 1)->isEnabled());
    EXPECT_FALSE(item(tables, 2)->isEnabled());
    EXPECT_TRUE(item(rooms, 0)->isEnabled());
    EXPECT_FALSE(item(rooms, 1)->isEnabled());
    EXPECT_TRUE(item(rooms, 2)->isEnabled());
    EXPECT_EQ(tables.selected, 1);
    EXPECT_EQ(rooms.selected, 0);
}

TEST_F(GameSettingsPageTest, AnotherTableReloadsTheRoomFourFramesLaterAndASecondChangeMovesIt)
{
    // The two names differ only in case, so they stand for one table and changing between these
    // games must ask for no reload.
    findGameType("billiard")->tableName = "STOL_POOL";
    findGameType("9ball")->tableName = "stol_pool";
    bindAll();
    UI::JRadioGroup& games = *world().gameTypeGroup;
    ASSERT_EQ(world().pendingGame.get(), findGameType("9ball"));

    games.setSelected(1, true);
    EXPECT_EQ(world().pendingGame.get(), findGameType("billiard"));
    EXPECT_EQ(world().pendingRoomLoad, -1) << "the same table";
    EXPECT_FALSE(world().waitNode->isVisible());

    // Billiard still uses "STOL_POOL", so going back to 9ball now means another table.
    findGameType("9ball")->tableName = "stol_9ball";
    CClock& clock = frameClock();
    clock.frameCount = 100;
    // Clearing the log leaves only what the next change records.
    recorder.log.clear();
    games.setSelected(0, true);
    EXPECT_EQ(world().pendingGame.get(), findGameType("9ball"));
    EXPECT_EQ(world().pendingRoomLoad, 104);
    EXPECT_TRUE(world().waitNode->isVisible());
    EXPECT_EQ(recorder.log, std::vector<std::string>{"hide cursor"});

    clock.frameCount = 102;
    // This test provides no room files, so the third room's item is enabled by hand before it is
    // chosen.
    world().roomTypeGroup->items.at(2).button->setEnabled(true);
    world().roomTypeGroup->setSelected(2, true);
    EXPECT_EQ(world().pendingRoomLoad, 106) << "moved four frames on from the second change";
    // The clock still stands at 102, so a table change at this moment also gives 102 + 4 = 106.
    world().tableTypeGroup->setSelected(2, true);
    EXPECT_EQ(world().pendingRoomLoad, 106);
}

TEST_F(GameSettingsPageTest, ShowingThePagePutsTheCameraBack)
{
    bindAll();
    // The defaults are applied first so that the values read next are the ones the page must bring
    // back; both are then moved away from them.
    world().applyDefaultCamera();
    const float zoom = world().zoom;
    const float pitch = world().cameraPitch;
    world().zoom = zoom + 5;
    world().cameraPitch = pitch + 1;
    JPtr<UI::JUIObject> page = lookupPage("common_game_settings");
    page->fireOnShow(page.get());
    EXPECT_EQ(world().zoom, zoom);
    EXPECT_EQ(world().cameraPitch, pitch);
}

TEST_F(GameSettingsPageTest, CueItemsChooseTheirTextureAndAnIndexBeyondThemChangesNothing)
{
    files.write("shaders/default.fx", std::string("technique T { pass P { } }\n"));
    bindAll();
    world().cue = makeJ<JScene>();
    JPtr<JMaterial2> material = makeJ<JMaterial2>();
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
    material->setTextureMap("mainMap", map.get());
    // The handler finds the material to change under this name in the cue's scene.
    world().cue->namedMaterials["KiyMtl"] = material;
    UI::JRadioGroup& cues = *world().cueTypeGroup;

    // Item 1 shows "kiy_w.dds" of "pool_tex/kii"; item 2's file is missing here.
    installTextureSceneKinds();
    files.write("pool_tex/kii/kiy_w.dds", ImageFiles::dds(ImageFiles::DdsKind::Argb8, 4, 4));
    cues.setSelected(1, true);
    // Loading the same name again yields the object the map already holds, so comparing pointers
    // shows which texture was chosen.
    JPtr<JClass> chosen = loadTextureValue("kiy_w.dds", "pool_tex/kii");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(map->getTextureValue(), chosen.get());
    // The field is set and the handler called directly, so that errorOf receives the missing
    // file's error.
    cues.selected = 2;
    const std::string error = errorOf([&] { world().onCueTypeChanged(&cues); });
    EXPECT_NE(error.find("kiy_rus.dds"), std::string::npos) << error;

    // A saved game or the other computer may bring any index.
    for (int32_t index : {3, 17, -5}) {
        // 3 lies just past item 2, 17 far past it and -5 below zero; each time the texture of item
        // 1 must stay.
        cues.selected = index;
        EXPECT_EQ(errorOf([&] { world().onCueTypeChanged(&cues); }), "no error") << index;
        EXPECT_EQ(map->getTextureValue(), chosen.get());
    }
    // A cue without "KiyMtl" is left alone.
    world().cue = makeJ<JScene>();
    // Item 1's texture file exists, so a missing file cannot be the cause of an error here.
    cues.selected = 1;
    EXPECT_EQ(errorOf([&] { world().onCueTypeChanged(&cues); }), "no error");
}

} // namespace
} // namespace Tk3D::Testing

// The menu set-up on a small description: what it keeps and binds, the errors naming a missing or
// mistyped page, control or subtitle node, the quit flow through the real buttons, a game handler
// running before the description's own action, and the statistics page.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/psd/PSDPath.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollTable_win.h"
#include "game/menus/MenuLookups_win.h"
#include "game/world/StatsPage_win.h"
#include "game/menus/tests/MenuFixture_win.h"
#include "tests/support/ErrorText.h"

namespace Tk3D::Testing {
namespace {

// Both helpers go through getPageControl, so a test that names a page or control wrongly stops
// with the lookup's UI::exception instead of carrying on with a null button.
class MenuSetupTest : public CMenuFixture {
protected:
    // The raw pointer stays usable after the local JPtr is gone because the page still holds the
    // control. Do not keep it across another ui.load(), which builds new pages.
    UI::JButton* button(const std::string& page, const std::string& name)
    {
        JPtr<UI::JButton> b;
        getPageControl(page, name, b);
        return b.get();
    }
    // Fires the button's click handlers directly, with the button itself as the argument. No mouse
    // position or hit area is involved, so the page need not be showing for a click to work.
    void click(const std::string& page, const std::string& name)
    {
        UI::JButton* b = button(page, name);
        b->fireOnClick(b);
    }
    bool isModal(const std::string& page) { return UI::isModalTop(lookupPage(page).get()); }
};

TEST_F(MenuSetupTest, KeepsTheControlsAndLeavesTheStartMenuShowing)
{
    bindAll();
    CWorldDevice& d = *world().device;
    ASSERT_TRUE(world().waitNode);
    EXPECT_FALSE(world().waitNode->isVisible());
    EXPECT_EQ(world().resumeButton.get(), button("ingamemenu_background", "resumegame"));
    EXPECT_EQ(world().saveGameButton.get(), button("ingamemenu_background", "savegame"));
    EXPECT_EQ(world().targetActions, lookupPage("targetActions"));
    ASSERT_TRUE(d.targetActionText);
    EXPECT_EQ(d.targetActionText->name(), "targetAction");
    ASSERT_TRUE(world().targetActionPrevNext);
    EXPECT_EQ(world().targetActionPrevNext->name(), "targetAction_prevnext");
    EXPECT_EQ(world().subtitleLine, lookupPage("subtitle_line"));
    EXPECT_EQ(world().subtitleScene, ui.subtitles);
    EXPECT_EQ(d.subtitleText.get(), ui.subtitles->namedNodes.at("Layers\\subtitlelinetext").get());
    // The path's 20 units of height, halved by its transform, up the document (towards lower y).
    EXPECT_EQ(world().subtitleStep, CMatrix::translation(0, -10, 0));
    EXPECT_EQ(currentPage("startmenu"), "page_startmenu_empty");

    // The first settings: the first cue and game type with their handlers, room and table quietly.
    EXPECT_EQ(world().cueTypeGroup->selected, 0);
    EXPECT_EQ(world().gameTypeGroup->selected, 0);
    // Compares pointers: the pending game must be the very object that findGameType returns, not
    // an equal one.
    EXPECT_EQ(world().pendingGame.get(), findGameType("9ball"));
    EXPECT_EQ(world().roomTypeGroup->selected, -1) << "no room scene exists here";
    EXPECT_EQ(world().tableTypeGroup->selected, 1);
    EXPECT_EQ(world().pendingRoomLoad, -1) << "the first game type reloads nothing";
}

TEST_F(MenuSetupTest, ErrorsNameTheMissingOrMistypedPageControlOrNode)
{
    // One way to damage a freshly loaded menu, and the exact message that binding must then throw.
    struct CCase {
        const char* what;
        std::function<void()> spoil; // on the loaded UI and the subtitle image, before binding
        const char* error;
    };
    // The return type is a reference so that erasing or overwriting an entry changes the page's
    // own map. With a plain auto the cases would spoil a copy and binding would find nothing
    // wrong.
    auto controls = [](const char* page) -> auto&
    {
        return lookupPage(page)->controls;
    };
    // The messages come in three forms: an erased entry gives "No such ...", an entry that is
    // present but null gives "... is NULL", and an entry holding an object of another class gives
    // "Can't cast ...". A case must therefore damage the entry in the way its message describes.
    const std::vector<CCase> cases = {
        {"a page missing", [] { UI::getControlMap().erase("targetActions"); }, "No such uiobject - \"targetActions\""},
        {"a page entry without page", [] { UI::getControlMap()["subtitle_line"] = nullptr; },
         "UIObject \"subtitle_line\" is NULL"},
        {"a control missing", [&] { controls("popup_query_quit").erase("yes"); }, "No such control - \"yes\""},
        {"a control entry without control", [&] { controls("ingamemenu_background")["savegame"] = nullptr; },
         "Control \"savegame\" is NULL"},
        {"a control of another class",
         [&] { controls("startmenu_background")["quit"] = controls("startmenu_foreground").at("wait"); },
         "Can't cast control \"quit\" to \"Tk3D::UI::JButton\""},
        {"the subtitle text missing", [this] { ui.subtitles->namedNodes.erase("Layers\\subtitlelinetext"); },
         "No such control - \"Layers\\subtitlelinetext\""},
        {"the subtitle text without node", [this] { ui.subtitles->namedNodes["Layers\\subtitlelinetext"] = nullptr; },
         "Control \"Layers\\subtitlelinetext\" is NULL"},
        {"the subtitle text of another class",
         [this] {
             // The path node stands in for the text, so the entry is filled and only the cast to
             // JTextSheet can fail.
             ui.subtitles->namedNodes["Layers\\subtitlelinetext"] = ui.subtitles->namedNodes["Pathes\\subtitleline"];
         },
         "Can't cast control \"Layers\\subtitlelinetext\" to \"Tk3D::JTextSheet\""},
        {"the subtitle path of another class",
         [this] { ui.subtitles->namedNodes["Pathes\\subtitleline"] = makeJ<JNode>(); },
         "Can't cast control \"Pathes\\subtitleline\" to \"Tk3D::JPSDPath\""},
    };
    // Keeps the undamaged subtitle image. Several cases edit namedNodes, so each case works on a
    // clone of this one.
    const JPtr<JScene> subtitles = ui.subtitles;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui.subtitles = JPtr<JScene>(static_cast<JScene*>(subtitles->clone().get()));
        // Loading again gives each case fresh pages and control maps. Without it the
        // "targetActions" entry erased by the first case would still be missing in the cases after
        // it. The damage has to come after the load and before the binding.
        ui.load();
        c.spoil();
        // Binding asks for the subtitle image through a callback, which hands over the spoiled
        // clone held in ui.subtitles at that moment.
        EXPECT_EQ(errorOf<UI::exception>([this] { bindMenuPages(world(), [this] { return ui.subtitles; }); }), c.error);
    }
    // Puts the undamaged image back before the last check, so the final load does not depend on
    // the last spoiled clone.
    ui.subtitles = subtitles;

    // A page of another class than the one asked for.
    ui.load();
    EXPECT_EQ(errorOf<UI::exception>([] {
                  JPtr<UI::JSubMenu> menu;
                  UI::getUIObject("page_startmenu_empty", menu);
              }),
              "Can't cast object \"page_startmenu_empty\" to \"Tk3D::UI::JSubMenu\"");
}

TEST_F(MenuSetupTest, LookupsIgnoreCase)
{
    bindAll();
    EXPECT_EQ(lookupPage("PAGE_StartMenu_Empty")->name(), "page_startmenu_empty");
    EXPECT_EQ(button("INGAMEMENU_BACKGROUND", "ResumeGame"), world().resumeButton.get());
    JPtr<JNode> text;
    // The node is stored under "Layers\subtitlelinetext", so both the prefix and the name differ
    // in case here.
    getSceneNode(*ui.subtitles, "layers\\SUBTITLELINETEXT", text);
    EXPECT_TRUE(text);
}

TEST_F(MenuSetupTest, QuitFromTheStartMenuWritesTheSettingsFirstThenTheDescriptionsActionRuns)
{
    bindAll();
    click("startmenu_background", "quit");
    // The game's handler was hooked last and runs first; the description's modalReturn with no
    // modal page open then posts the quit message again.
    EXPECT_EQ(quitLog(), (std::vector<std::string>{"settings written", "quit 0", "quit 0"}));
}

TEST_F(MenuSetupTest, QuitInTheGameAsksThenReturnsToTheStartMenu)
{
    bindAll();
    world().setState(kStateAiming);
    // What quit does in the game depends on two things. Paused with resume enabled, as here, it
    // asks first. Paused with resume disabled it returns to the start menu at once, and not paused
    // with resume disabled it ends the program. The next test covers the last two.
    world().setPaused(1);
    world().resumeButton->setEnabled(true);
    click("ingamemenu_background", "quit");
    EXPECT_TRUE(quitLog().empty()) << "the program goes on";
    EXPECT_EQ(currentPage("ingame"), "page_ingame_menu");
    EXPECT_TRUE(isModal("popup_query_quit"));

    // Two handlers answer this click: the description's modalReturn closes the pop-up, and the
    // game's handler leaves the game. The empty quit log shows that modalReturn found a modal page
    // to close and so posted no quit message.
    click("popup_query_quit", "yes");
    EXPECT_TRUE(quitLog().empty()) << "the description's modalReturn closed the pop-up";
    EXPECT_FALSE(world().paused);
    EXPECT_EQ(world().state, kStateStartMenus);
    EXPECT_EQ(currentPage("startmenu"), "page_startmenu_empty");
    EXPECT_TRUE(world().resumeButton->isEnabled());
    EXPECT_FALSE(lookupPage("popup_query_quit")->isVisible());
}

TEST_F(MenuSetupTest, AfterTheOtherPlayerLeftQuitReturnsWithoutAsking)
{
    bindAll();
    world().setState(kStateAiming);
    // Unlike the plain setPaused(1) of the previous test, this call also leaves the resume button
    // disabled, which is what makes quit skip the question.
    world().showIngameMenu();
    EXPECT_FALSE(world().resumeButton->isEnabled());
    EXPECT_TRUE(world().paused);
    EXPECT_EQ(recorder.log.back(), "page page_ingame_menu");

    click("ingamemenu_background", "quit");
    EXPECT_TRUE(quitLog().empty());
    EXPECT_FALSE(UI::isModalTop(lookupPage("popup_query_quit").get()));
    EXPECT_EQ(world().state, kStateStartMenus);
    EXPECT_TRUE(world().resumeButton->isEnabled());

    // Not paused and unable to resume: the program ends.
    world().resumeButton->setEnabled(false);
    click("ingamemenu_background", "quit");
    // Only one "quit 0" is expected, against two from the start menu, because the description
    // gives the quit button of ingamemenu_background no modalReturn action of its own.
    EXPECT_EQ(quitLog(), (std::vector<std::string>{"settings written", "quit 0"}));
}

TEST_F(MenuSetupTest, ResumeShowsTheGamePage)
{
    bindAll();
    world().setPaused(1);
    click("ingamemenu_background", "resumegame");
    EXPECT_FALSE(world().paused);
    EXPECT_EQ(recorder.log.back(), "page page_ingame");
}

TEST_F(MenuSetupTest, StatisticsPageOfTheGameType)
{
    bindAll();
    // The page name is "page_stats_" followed by the game type, so "9ball" leads to
    // page_stats_9ball.
    showStatsPage(world(), "9ball");
    EXPECT_EQ(currentPage("ingame"), "page_stats_9ball");
    JPtr<UI::JScrollTable> table;
    getPageControl("page_stats_9ball", "curPlayer", table);
    EXPECT_EQ(world().device->statsTable, table);
    IScoreTable* score = statsScoreTable(world());
    ASSERT_TRUE(score);
    // Writing through the score interface must reach the scroll table on the page: setting a cell
    // in row 0 leaves that table with exactly one row.
    score->setCellText(0, 0, "Ann");
    EXPECT_EQ(table->rowCount(), 1);
    // After the release there is no score table to fetch, so the pointer in score must not be used
    // any more.
    releaseStatsTable(world());
    EXPECT_EQ(statsScoreTable(world()), nullptr);

    // The test description has statistics pages for 9ball and billiard only, so the name built for
    // "snooker" fails in the page lookup.
    EXPECT_EQ(errorOf<UI::exception>([this] { showStatsPage(world(), "snooker"); }),
              "No such uiobject - \"page_stats_snooker\"");
}

} // namespace
} // namespace Tk3D::Testing

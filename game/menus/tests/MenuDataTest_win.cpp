// The game's own menus on the device: the description "ui/all.ui" of data/Media with the layered
// images the generator made, loaded as the game loads it. Every page and control that the menu
// set-up looks up is there with the class its lookup requires; the description's navigation
// reaches every page and returns only from pages shown modally; the start menu draws its buttons.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/generator/MenuImages.h"
#include "engine/frame/EngineFrame.h"
#include "engine/frame/Frame_win.h"
#include "engine/psd/PSDPath.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/sheets/tests/SheetDevice_win.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/PrevNextLine_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/MenuLookups_win.h"

namespace Tk3D::Testing {
namespace {

using namespace Tk3D::UI;

// The game's data (data/Media, mounted by the sheets' fixture) and what the build generated.
class MenuData : public SheetDeviceTest {
protected:
    MenuData() : SheetDeviceTest(320, 240) {}

    void SetUp() override
    {
        SheetDeviceTest::SetUp();
        installTextureSceneKinds();
        installRenderSceneKinds();
        installPSDSceneLoader();
        ASSERT_EQ(mountResources(hostPathForWine(TK_GENERATED_MEDIA_DIR).c_str()), 1);
        ASSERT_NO_THROW(JUIRoot::load("all.ui", "ui"));
    }
    void TearDown() override
    {
        setRootScene(nullptr);
        JUIRoot::reset(true);
        setLayeredImageSceneLoader(nullptr);
        clearResourceCaches();
        SheetDeviceTest::TearDown();
    }
};

enum class Kind { Button, Table, Radio, Input, Chooser, TextSheet, Node };

struct CExpectedControl {
    const char* page;
    const char* control;
    Kind kind;
};

// Every control that the menu set-up and its families look up, with the class of the lookup.
const CExpectedControl kControls[] = {
    {"startmenu_foreground", "wait", Kind::Node},
    {"startmenu_background", "quit", Kind::Button},
    {"ingamemenu_background", "resumegame", Kind::Button},
    {"ingamemenu_background", "savegame", Kind::Button},
    {"ingamemenu_background", "quit", Kind::Button},
    {"popup_query_quit", "yes", Kind::Button},
    {"page_stats_9ball", "curPlayer", Kind::Table},
    {"page_stats_billiard", "curPlayer", Kind::Table},
    {"targetActions", "targetAction", Kind::TextSheet},
    {"targetActions", "targetAction_prevnext", Kind::Node},
    {"common_game_settings", "game_type", Kind::Radio},
    {"common_game_settings", "cue_type", Kind::Radio},
    {"common_game_settings", "table_type", Kind::Radio},
    {"common_game_settings", "room_type", Kind::Radio},
    {"common_game_players", "play", Kind::Button},
    {"common_game_players", "table0", Kind::Table},
    {"common_game_players", "add", Kind::Button},
    {"common_game_players", "table1", Kind::Table},
    {"common_game_players", "delete", Kind::Button},
    {"common_game_players", "remove", Kind::Button},
    {"common_game_players", "table2", Kind::Table},
    {"popup_player_edit", "name", Kind::Input},
    {"popup_player_edit", "ok", Kind::Button},
    {"popup_query_delete_player", "yes", Kind::Button},
    {"page_loadgame", "play", Kind::Button},
    {"page_loadgame", "table0", Kind::Table},
    {"page_loadgame", "delete", Kind::Button},
    {"page_ingame_savegame", "new", Kind::Button},
    {"page_ingame_savegame", "replace", Kind::Button},
    {"page_ingame_savegame", "table0", Kind::Table},
    {"page_ingame_savegame", "delete", Kind::Button},
    {"popup_savename_edit", "name", Kind::Input},
    {"popup_savename_edit", "ok", Kind::Button},
    {"popup_query_delete_save", "yes", Kind::Button},
    {"page_multiplayer_set", "name", Kind::Input},
    {"page_multiplayer_join", "refresh", Kind::Button},
    {"page_multiplayer_join", "play", Kind::Button},
    {"page_multiplayer_join", "table0", Kind::Table},
    {"page_multiplayer_join", "add", Kind::Button},
    {"page_multiplayer_join", "table1", Kind::Table},
    {"page_multiplayer_join", "delete", Kind::Button},
    {"page_multiplayer_join", "remove", Kind::Button},
    {"page_multiplayer_join", "table2", Kind::Table},
    {"popup_net_wait", "leave", Kind::Button},
    {"popup_net_lost", "ok", Kind::Button},
    {"popup_net_lost", "info", Kind::TextSheet},
    {"popup_net_lost", "heading", Kind::TextSheet},
    {"ingame_net_note", "info", Kind::TextSheet},
    {"page_options_set", "mode", Kind::Chooser},
    {"page_options_set", "alias", Kind::Chooser},
    {"page_options_set", "detail", Kind::Chooser},
    {"page_options_set", "vsync", Kind::Chooser},
    {"page_options_set", "post", Kind::Chooser},
    {"page_options_set", "invert", Kind::Chooser},
    {"page_options_set", "sens", Kind::Chooser},
    {"page_options_set", "hw", Kind::Chooser},
    {"page_options_set", "quality", Kind::Chooser},
    {"page_options_set", "volume", Kind::Chooser},
    {"page_options_set", "mvolume", Kind::Chooser},
    {"page_options_set", "apply", Kind::Button},
    {"page_options_key", "table0", Kind::Table},
};

// The pages without controls of their own that the game looks up or shows.
const char* const kPlainPages[] = {"page_startmenu_empty", "page_ingame_menu", "page_ingame",
                                   "page_ingame_help",     "subtitle_line",    "page_multiplayer_host"};

template <class T>
bool found(const CExpectedControl& c)
{
    JPtr<T> out;
    getPageControl(c.page, c.control, out);
    return out != nullptr;
}

bool lookUp(const CExpectedControl& c)
{
    switch (c.kind) {
    case Kind::Button:
        return found<JButton>(c);
    case Kind::Table:
        return found<JScrollTable>(c);
    case Kind::Radio:
        return found<JRadioGroup>(c);
    case Kind::Input:
        return found<JInputLine>(c);
    case Kind::Chooser:
        return found<JPrevNextLine>(c);
    case Kind::TextSheet:
        return found<JTextSheet>(c);
    case Kind::Node:
        return found<JNode>(c);
    }
    return false;
}

TEST_F(MenuData, EveryPageAndControlTheMenusLookUpHasTheClassItsLookupRequires)
{
    for (const CExpectedControl& c : kControls) {
        SCOPED_TRACE(std::string(c.page) + " / " + c.control);
        bool ok = false;
        EXPECT_NO_THROW(ok = lookUp(c));
        EXPECT_TRUE(ok);
    }
    for (const char* page : kPlainPages)
        EXPECT_NO_THROW(lookupPage(page)) << page;

    // "table0" of a player page: two columns for the computer players, another count for the
    // sessions; the key page's has two.
    auto columnsOf = [](const char* page) {
        JPtr<JScrollTable> table;
        EXPECT_TRUE(lookupPage(page)->findNamedControl("table0", table)) << page;
        return table ? table->columns : -1;
    };
    EXPECT_EQ(columnsOf("common_game_players"), 2);
    EXPECT_EQ(columnsOf("page_options_key"), 2);
    EXPECT_NE(columnsOf("page_multiplayer_join"), 2);

    // The game types by their buttons' names; three cues, tables and rooms.
    JPtr<JRadioGroup> group;
    getPageControl("common_game_settings", "game_type", group);
    std::vector<std::string> names;
    for (const JRadioGroup::CItem& item : group->items) {
        ASSERT_TRUE(item.button);
        EXPECT_TRUE(item.marker) << item.button->name();
        names.push_back(item.button->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"9ball", "billiard"}));
    for (const char* other : {"cue_type", "table_type", "room_type"}) {
        getPageControl("common_game_settings", other, group);
        EXPECT_EQ(group->items.size(), 3u) << other;
        for (const JRadioGroup::CItem& item : group->items)
            EXPECT_TRUE(item.button && item.button->getDisabledLayer()) << other;
    }

    // The statistics of both game types: the player in turn and the next, three columns.
    for (const char* page : {"page_stats_9ball", "page_stats_billiard"}) {
        JPtr<JScrollTable> stats;
        getPageControl(page, "curPlayer", stats);
        EXPECT_EQ(stats->columns, 3) << page;
        EXPECT_EQ(stats->visibleRows, 2) << page;
    }

    // The subtitle line's image, opened as the set-up opens it.
    JPtr<JScene> subtitles = openScene("game_subtitles.psd", "ui");
    JPtr<JTextSheet> line;
    JPtr<JPSDPath> path;
    EXPECT_TRUE(subtitles->getNamedNodeAs("Layers\\subtitlelinetext", line));
    EXPECT_TRUE(subtitles->getNamedNodeAs("Pathes\\subtitleline", path));

    // Buttons look like buttons: a picture for each of their looks.
    JPtr<JButton> button;
    getPageControl("startmenu_background", "quit", button);
    EXPECT_TRUE(button->getNormalLayer() && button->getOverLayer() && button->getPressLayer());
    getPageControl("ingamemenu_background", "resumegame", button);
    EXPECT_TRUE(button->getDisabledLayer()) << "resumegame is disabled after the other player left";
}

// What a page's own actions do, found by unhooking each action with the member it may have been
// hooked with (the description hooks every action once).
struct CNavigation {
    std::map<std::string, std::set<std::string>> goMenuTargets;    // target -> pages holding the action
    std::map<std::string, std::set<std::string>> showModalTargets; // target -> pages
    std::set<std::string> returningPages;                          // pages with a modalReturn
};

template <class R>
bool unhookedFrom(JUIObject& page, R* action, void (R::*member)(JNode*))
{
    if (page.onShow.unhook(action, member))
        return true;
    for (const auto& [name, control] : page.controls)
        if (auto* button = dynamic_cast<JButton*>(control); button && button->onClick.unhook(action, member))
            return true;
    return false;
}

CNavigation navigationOf()
{
    CNavigation nav;
    for (const auto& [pageName, page] : getControlMap()) {
        if (!page)
            continue;
        for (const JPtr<JUIObject::JAction>& action : page->actions) {
            if (auto* simple = dynamic_cast<JSimpleAction*>(action.get())) {
                EXPECT_TRUE(unhookedFrom(*page, simple, &JSimpleAction::modalReturn)) << pageName;
                nav.returningPages.insert(pageName);
                continue;
            }
            auto* named = dynamic_cast<JUIObjectAction*>(action.get());
            if (!named)
                continue;
            if (unhookedFrom(*page, named, &JUIObjectAction::goMenu))
                nav.goMenuTargets[named->target].insert(pageName);
            else if (unhookedFrom(*page, named, &JUIObjectAction::showModal))
                nav.showModalTargets[named->target].insert(pageName);
            else
                ADD_FAILURE() << pageName << ": an action on " << named->target << " that is not hooked";
        }
    }
    return nav;
}

TEST_F(MenuData, NavigationReachesEveryPageAndReturnsOnlyFromModalPages)
{
    // The pages that the game itself shows: the first page, the in-game pages, the statistics,
    // and the pop-ups its handlers and the network layer open.
    const std::set<std::string> shownByGame = {"page_startmenu_empty", "page_ingame",
                                               "page_ingame_menu",     "page_ingame_help",
                                               "page_stats_9ball",     "page_stats_billiard",
                                               "popup_query_quit",     "popup_savename_edit",
                                               "popup_net_wait",       "popup_query_delete_player",
                                               "popup_net_lost",       "ingame_net_note"};
    const std::set<std::string> modalByGame = {"popup_query_quit", "popup_savename_edit", "popup_net_wait",
                                               "popup_query_delete_player", "popup_net_lost"};
    const CNavigation nav = navigationOf();

    std::set<std::string> reached = shownByGame;
    for (const auto& targets : {nav.goMenuTargets, nav.showModalTargets})
        for (const auto& [target, from] : targets) {
            EXPECT_NO_THROW(lookupPage(target)) << "an action leads to " << target;
            reached.insert(target);
        }
    std::set<std::string> tablePages;
    for (const CExpectedControl& c : kControls)
        tablePages.insert(c.page);
    tablePages.insert(std::begin(kPlainPages), std::end(kPlainPages));
    for (const std::string& page : tablePages) {
        const bool background = page == "startmenu_background" || page == "startmenu_foreground" ||
                                page == "ingamemenu_background" || page == "targetActions" || page == "subtitle_line";
        if (!background) {
            EXPECT_TRUE(reached.count(page)) << page << " is reached by nothing";
        }
    }

    // A page that returns is shown only modally (never made current by goMenu), starts hidden and
    // stands above the screens, so the modal stack holds it whenever its modalReturn runs.
    EXPECT_FALSE(nav.returningPages.empty());
    for (const std::string& page : nav.returningPages) {
        EXPECT_FALSE(nav.goMenuTargets.count(page)) << page;
        EXPECT_TRUE(nav.showModalTargets.count(page) || modalByGame.count(page)) << page << " is never shown modally";
        const JPtr<JUIObject> p = lookupPage(page);
        EXPECT_FALSE(p->isVisible()) << page;
        EXPECT_EQ(p->getParent(), JUIRoot::getRoot().get()) << page;
    }
    for (const auto& [target, from] : nav.showModalTargets)
        EXPECT_TRUE(nav.returningPages.count(target)) << target << " is shown modally but cannot be left";
}

TEST_F(MenuData, TheStartMenuShowsItsButtonsOverTheScene)
{
    setRootScene(JUIRoot::getRoot().get());
    auto frame = [this] {
        engineFrameMove(16);
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR(0xFF000000), 1.0f, 0);
        engineRender();
    };
    JUIObject::goMenu("page_startmenu_empty");
    frame();
    frame();
    saveShot("menu_data_start");
    const std::vector<uint32_t> pixels = dev.readBackBuffer();
    ASSERT_EQ(pixels.size(), 320u * 240u);
    auto at = [&](int32_t docX, int32_t docY) {
        return pixels[size_t(docY * 240 / PoolData::kMenuHeight) * 320 + size_t(docX * 320 / PoolData::kMenuWidth)];
    };
    // The plate of each start button at its left edge's middle, where no label lies.
    for (int32_t b = 0; b < 4; ++b) {
        const int32_t y = PoolData::kStartButtonTop + b * PoolData::kStartButtonStep + PoolData::kStartButtonH / 2;
        EXPECT_TRUE(closeTo(at(PoolData::kStartButtonX + 4, y), PoolData::kButtonPlate, 12))
            << "button " << b << ": " << std::hex << at(PoolData::kStartButtonX + 4, y);
    }
    // Right of the column nothing is drawn: the scene shows there.
    EXPECT_EQ(at(500, 300), 0u);
    // The labels: light ink on the first button's plate.
    int ink = 0;
    const int32_t top = PoolData::kStartButtonTop * 240 / PoolData::kMenuHeight;
    for (int32_t y = top; y < top + PoolData::kStartButtonH * 240 / PoolData::kMenuHeight; ++y)
        for (int32_t x = 22; x < 100; ++x)
            ink += (pixels[size_t(y) * 320 + size_t(x)] >> 8 & 0xFF) > 180;
    EXPECT_GT(ink, 20) << "the first button's label";

    // The other pages, to look at (saved where TK_TEST_SHOTS names).
    for (const char* page : {"common_game_settings", "common_game_players", "page_loadgame", "page_multiplayer_set",
                             "page_multiplayer_join", "page_options_set", "page_options_key", "page_ingame_menu",
                             "page_ingame_savegame", "page_ingame_help", "page_stats_9ball"}) {
        JUIObject::goMenu(page);
        frame();
        saveShot(std::string("menu_data_") + page);
    }
    JUIObject::showModal("popup_player_edit");
    frame();
    saveShot("menu_data_popup_player_edit");
}

} // namespace
} // namespace Tk3D::Testing

// What a player reads on the game's own pages, in the world started on the game's data: the help
// names the keys bound now, the options show the settings in use, the line under the table names
// the key of a rule choice and of ball in hand, and the network pages say what goes on. Each case
// saves its screenshots (TK_TEST_SHOTS).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/generator/MenuImages.h"
#include "engine/app/Application_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/ui/PrevNextLine_win.h"
#include "game/input/ActionMap_win.h"
#include "game/menus/HelpLines.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/tests/TextedWorldFixture_win.h"
#include "game/net/NetMsg.h"
#include "game/net/Session_win.h"
#include "game/pool/tests/FakePeer.h"
#include "game/world/WorldDevice_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Testing {
namespace {

constexpr uint32_t kTakeChoice = 0x20000004, kMoveBall = 0x8;

class MenuLook : public CTextedWorldTest {
protected:
    void TearDown() override
    {
        if (world) {
            world->peer.reset();
            sessionState().connectResult = DPNSUCCESS_PENDING;
        }
        // The bindings are the process's: the next test starts from the defaults.
        actionMapState() = CActionMapState();
        CTextedWorldTest::TearDown();
    }

    // The text a sheet shows ("" without one).
    static std::string shownText(JTextSheet* sheet)
    {
        return sheet && sheet->textImage() ? sheet->textImage()->text : std::string();
    }
    static std::string pageText(const char* page, const std::string& control)
    {
        JPtr<JTextSheet> sheet;
        getPageControl(page, control.c_str(), sheet);
        return shownText(sheet.get());
    }
    static std::string chooserText(const char* name)
    {
        JPtr<UI::JPrevNextLine> chooser;
        getPageControl("page_options_set", name, chooser);
        return shownText(chooser->textLine);
    }
    void showOptions()
    {
        UI::JUIObject::goMenu("page_startmenu_empty");
        drawFrame();
        UI::JUIObject::goMenu("page_options_set");
        drawFrame();
        drawFrame();
    }
    // Binds the action of `code` to a key of the first keyboard as the key page does: the devices
    // in capture mode, the key pressed, the devices back in action-map mode.
    static void rebind(uint32_t code, uint32_t scanCode)
    {
        setUpInputDevices(false);
        int keyboard = -1;
        for (size_t i = 0; i < inputDevices().size(); ++i)
            if (keyboard < 0 && LOBYTE(inputDevices()[i].instance.dwDevType) == DI8DEVTYPE_KEYBOARD)
                keyboard = int(i);
        ASSERT_GE(keyboard, 0);
        const CCaptureItem press{scanCode, 0x80};
        const CCaptureResult result = captureDeviceItems(keyboard, actionIndexOfCode(code), {&press, 1});
        EXPECT_EQ(result.bound, actionIndexOfCode(code));
        setUpInputDevices(true);
    }
};

TEST_F(MenuLook, TheHelpNamesTheKeysBoundNowAndStaysTrue)
{
    startNineBallMatch();
    world->setPaused(2);
    drawFrame();
    drawFrame();
    saveShot("menu_look_help");
    std::vector<std::string> lines;
    for (int32_t i = 0; i < kHelpLineCount; ++i)
        lines.push_back(pageText("page_ingame_help", "line_" + std::to_string(i)));
    EXPECT_EQ(lines, helpLines(&getActionKeyNameOfCode));
    const std::string take = getActionKeyNameOfCode(kTakeChoice);
    const std::string next = getActionKeyNameOfCode(0x20000003);
    EXPECT_FALSE(take.empty());
    EXPECT_EQ(next, "Tab");
    // Tab takes the next rule choice, not the camera; ball in hand, the aiming lines and taking a
    // rule choice are told, with their keys.
    for (const std::string& line : lines) {
        if (line.find("Tab") != std::string::npos) {
            EXPECT_EQ(line.find("amera"), std::string::npos) << line;
        }
    }
    const auto told = [&](const std::string& words, const std::string& key) {
        for (const std::string& line : lines)
            if (line.find(words) != std::string::npos && line.find(key) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(told("Ball in hand", getActionKeyNameOfCode(kMoveBall)));
    EXPECT_TRUE(told("aiming lines", getActionKeyNameOfCode(0x20000000)));
    EXPECT_TRUE(told("Rule choice", take) && told("Rule choice", "Tab"));
    EXPECT_TRUE(told("strikes", getText("mouse_button_0"))) << "the mouse's buttons by their names: " << lines[1];

    // Another key takes the rule choice: the page says so when it shows again.
    rebind(kTakeChoice, 0x25); // K
    EXPECT_EQ(getActionKeyNameOfCode(kTakeChoice), "K");
    world->setPaused(0);
    drawFrame();
    world->setPaused(2);
    drawFrame();
    const std::string rule = pageText("page_ingame_help", "line_7");
    EXPECT_NE(rule.find(" K "), std::string::npos) << rule;
    EXPECT_EQ(rule.find(take), std::string::npos) << rule;
    saveShot("menu_look_help_rebound");
}

TEST_F(MenuLook, OptionsShowTheVerticalSyncAndTheModeInUse)
{
    AppSettings& app = application().settings;
    const AppSettings saved = app;
    // A fresh install presents without waiting for the retrace: "Off".
    app.vsyncType = 1;
    app.width = 1234; // listed nowhere
    app.height = 777;
    showOptions();
    saveShot("menu_look_options");
    EXPECT_EQ(chooserText("vsync"), getText("opt_off"));
    // The mode in use: the size drawn now (this window's).
    EXPECT_EQ(chooserText("mode"), "640 x 480 x 32");
    JPtr<UI::JPrevNextLine> mode;
    getPageControl("page_options_set", "mode", mode);
    ASSERT_FALSE(mode->items.empty());
    EXPECT_EQ(world->displayModes.size(), mode->items.size());

    app.vsyncType = 0;
    showOptions();
    EXPECT_EQ(chooserText("vsync"), getText("opt_on"));
    app.vsyncType = 2;
    showOptions();
    EXPECT_EQ(chooserText("vsync"), getText("opt_triple"));
    app = saved;
}

TEST_F(MenuLook, TheLineUnderTheTableNamesTheKeysOfARuleChoiceAndOfBallInHand)
{
    startNineBallMatch();
    world->specialActions = {"declarePushOut"};
    world->specialActionIndex = 0;
    drawFrame();
    drawFrame();
    saveShot("menu_look_rule_choice");
    const std::string take = getActionKeyNameOfCode(kTakeChoice);
    ASSERT_FALSE(take.empty());
    const std::string choice = shownText(worldDevice(*world).targetActionText.get());
    EXPECT_NE(choice.find(getText("declarePushOut")), std::string::npos) << choice;
    EXPECT_NE(choice.find(take), std::string::npos) << choice;
    EXPECT_TRUE(world->targetActions->isVisible());

    world->specialActions.clear();
    world->ballInHandMode = 1;
    drawFrame();
    drawFrame();
    saveShot("menu_look_ball_in_hand");
    const std::string inHand = shownText(worldDevice(*world).targetActionText.get());
    EXPECT_TRUE(world->targetActions->isVisible());
    EXPECT_NE(inHand.find(getActionKeyNameOfCode(kMoveBall)), std::string::npos) << inHand;
    EXPECT_NE(inHand.find("Ball in hand"), std::string::npos) << inHand;
}

TEST_F(MenuLook, NetworkPagesSayWhatGoesOn)
{
    // The join's pop-up: connected, it waits for the host.
    UI::JUIObject::showModal("popup_net_wait");
    drawFrame();
    const std::string joining = pageText("popup_net_wait", "info");
    world->peer = std::make_shared<CFakePeer>();
    sessionState().connectResult = S_OK;
    JNMsg::pollNetwork(*world);
    drawFrame();
    saveShot("menu_look_join_waiting");
    EXPECT_EQ(pageText("popup_net_wait", "info"), getText("net_wait_host")) << "was: " << joining;
    UI::JUIObject::modalReturn();

    // The in-game menu of a network match does not say the match is paused.
    world->peer.reset();
    startNineBallMatch();
    world->peer = std::make_shared<CFakePeer>();
    world->setPaused(1);
    drawFrame();
    saveShot("menu_look_ingame_network");
    EXPECT_EQ(pageText("ingamemenu_background", "title"), getText("ingame_title_net"));
    world->setPaused(0);
    world->peer.reset();
    world->setPaused(1);
    drawFrame();
    EXPECT_EQ(pageText("ingamemenu_background", "title"), getText("ingame_title_paused"));
}

// Players who leave at once are all named: a joined machine's two players leaving the host's
// lobby, on the line beside "Remove" of its player page (no pop-up over the page), then two
// machines' players leaving together, written anew; the other machine's two players leaving a
// match, in the note beside the in-game menu.
TEST_F(MenuLook, TheLineAndTheNoteNameEveryPlayerWhoLeft)
{
    const auto leave = [&](DPNID computer) {
        makeJ<JNMsgPlayerUpdate>(*world, computer, std::vector<uint8_t>())->apply();
    };
    world->peer = std::make_shared<CFakePeer>();
    world->sessionHost = true;
    sessionState().acceptingPlayers = true;
    // The host in its lobby, on its player page.
    UI::JUIObject::goMenu("common_game_players");
    drawFrame();
    JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JRemotePlayer>("Bert", 9), makeJ<JRemotePlayer>("Cy", 9),
                             makeJ<JRemotePlayer>("Dee", 10), makeJ<JRemotePlayer>("Eve", 11)};
    // The lobby's pages show its changes within a few frames.
    const auto shows = [&](const std::string& text) {
        return eventually([&] {
            drawFrame();
            return pageText("common_game_players", "info") == text;
        });
    };
    leave(9);
    EXPECT_TRUE(shows("Bert and Cy\rhave left the game.")) << pageText("common_game_players", "info");
    EXPECT_FALSE(lookupPage("popup_net_lost")->isVisible());
    leave(10);
    leave(11);
    EXPECT_TRUE(shows("Dee and Eve\rhave left the game.")) << "the line names only who left now";
    saveShot("menu_look_players_left");
    EXPECT_FALSE(lookupPage("popup_net_lost")->isVisible());
    EXPECT_TRUE(UI::uiState().modalStack.empty());
    ASSERT_EQ(JPlayer::getPlayers().size(), 1u);

    // A match of Ann here against Bert and Cy at computer 9.
    sessionState().acceptingPlayers = false;
    for (const JPtr<JGame>& type : gameTypes())
        if (type->getName() == "9ball")
            world->pendingGame = type;
    JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JRemotePlayer>("Bert", 9),
                             makeJ<JRemotePlayer>("Cy", 9)};
    world->startGame();
    world->setState(kStateAiming);
    leave(9);
    drawFrame();
    saveShot("menu_look_partners_left");
    EXPECT_EQ(pageText("ingame_net_note", "info"), "Bert and Cy\rhave left the game.");
}

// The pop-ups that tell of a lost connection or a failed join put their text as the others do:
// where the heading begins, below it at the height of the waiting pop-up's text, and inside the
// frame (the window shows the images' pixels one to one).
TEST_F(MenuLook, ThePopUpsTextsStandUnderTheirHeadingsInsideTheirFrames)
{
    using namespace PoolData;
    UI::JUIObject::goMenu("page_startmenu_empty");
    drawFrame();
    // Between the panel's rim, the heading's box and the buttons.
    const RECT headingArea{kPopupX + 2, kPopupY + 2, kPopupX + kPopupW - 2, 192};
    const RECT textArea{kPopupX + 2, 192, kPopupX + kPopupW - 2, 272};
    struct CInks {
        RECT heading, text;
    };
    auto drawn = [&](const char* shot) {
        drawFrame();
        drawFrame();
        saveShot(shot);
        const std::vector<uint32_t> pixels = dev.readBackBuffer();
        return CInks{inkBounds(pixels, 640, headingArea, kGold, 0x30), inkBounds(pixels, 640, textArea, kCream, 0x28)};
    };
    // A join under way (the pop-up gives way to the join page once the session is gone).
    world->peer = std::make_shared<CFakePeer>();
    UI::JUIObject::showModal("popup_net_wait");
    const CInks wait = drawn("menu_look_popup_wait");
    EXPECT_TRUE(lookupPage("popup_net_wait")->isVisible());
    UI::JUIObject::modalReturn();
    world->peer.reset();
    ISessionPages& pages = *sessionState().pages;
    pages.showSessionLost(getText("net_lost_host"));
    const CInks lost = drawn("menu_look_popup_lost");
    UI::JUIObject::modalReturn();
    // The longest text: three lines.
    pages.showSessionLost(getText("net_join_removed"));
    const CInks removed = drawn("menu_look_popup_join_removed");
    UI::JUIObject::modalReturn();

    for (const auto& [what, inks] : {std::pair{"waiting", wait}, {"host left", lost}, {"removed", removed}}) {
        SCOPED_TRACE(what);
        ASSERT_GT(inks.heading.right, inks.heading.left) << "no heading";
        ASSERT_GT(inks.text.right, inks.text.left) << "no text";
        EXPECT_NEAR(inks.text.left, inks.heading.left, 4) << "the text begins where the heading does";
        EXPECT_GE(inks.text.left, kPopupTextX - 1);
        EXPECT_LE(inks.text.right, kPopupTextX + kPopupTextW + 1) << "the text runs as far as the heading may";
        EXPECT_GE(inks.text.top, inks.heading.bottom + 12) << "the text stands clear below the heading";
    }
    EXPECT_NEAR(lost.text.top, wait.text.top, 3) << "the lost connection's text stands as high as the waiting one's";
    EXPECT_NEAR(removed.text.top, wait.text.top, 3);
}

} // namespace
} // namespace Tk3D::Testing

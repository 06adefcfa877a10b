/*
 * Checks how the multiplayer pages' handlers name, close, keep and start a network session, with a
 * fake peer in place of a connection. The fixture builds bare pages holding just the controls the
 * tests drive, then a world. bindMultiplayerPages() hooks the handlers to those pages and fills
 * the session name field, so it has to run before a test fires a page or button event. Results are
 * read back from the world (peer, sessionHost) and from sessionState(), which is shared by the
 * tests and cleared after each one.
 */
#include <gtest/gtest.h>

#include "engine/text/TextTable.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/tests/UITestKit.h"
#include "game/menus/MultiplayerPages_win.h"
#include "game/net/Session_win.h"
#include "game/pool/Game.h"
#include "game/pool/World.h"
#include "game/pool/tests/FakePeer.h"
#include "tests/support/ErrorText.h"

namespace Tk3D {
namespace {

class MultiplayerPagesTest : public UI::Testing::UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        JPtr<UI::JUIObject> set = addPage(root.get(), "page_multiplayer_set");
        addControl<UI::JInputLine>(set.get(), "name");
        addPage(root.get(), "page_multiplayer_host");
        addControl<UI::JButton>(addPage(root.get(), "page_multiplayer_join").get(), "refresh");
        addControl<UI::JButton>(addPage(root.get(), "popup_net_wait").get(), "leave");
        // Hidden from the start, so once the lobby test has hidden the host page, none of the
        // three match pages shows.
        for (const char* page : {"common_game_settings", "common_game_players"})
            addHiddenPage(root.get(), page);
        world = makeJ<JWorld>();
    }
    // The session state and the text table are global: what a test leaves there would reach the
    // next one. The fixture's own handle to the world goes before the instance is released.
    void TearDown() override
    {
        sessionState().sessionNameInput.reset();
        sessionState().leaveAtFrame = -1;
        sessionState().pages = nullptr;
        globalTextTable() = JTextTable();
        world = nullptr;
        JWorld::releaseInstance();
        UITest::TearDown();
    }
    // The name is set before the control joins the page, because it is looked up by that name
    // later.
    template <class T>
    void addControl(UI::JUIObject* page, const std::string& name)
    {
        JPtr<T> control = makeJ<T>();
        control->setName(name);
        page->addChild(control.get());
        UI::registerControl(page, control.get());
    }
    // Valid only after bindMultiplayerPages(), since TearDown() resets the input.
    std::string sessionName() const { return sessionState().sessionNameInput->text->getValue(); }

    JPtr<JWorld> world;
};

TEST_F(MultiplayerPagesTest, TheDefaultSessionNameIsTheLocalisedFormatWithAFourDigitNumber)
{
    CStructuredDataText strings;
    const std::string text = "net_sessname_default \"Table %d\"\n";
    strings.open(text.data(), text.size());
    loadTextTable(globalTextTable(), strings);
    world->bindMultiplayerPages();
    const std::string name = sessionName();
    // Stops the test here on a wrong prefix, because substr(6) below skips exactly the six
    // characters of "Table ".
    ASSERT_EQ(name.rfind("Table ", 0), 0u) << name;
    const int number = std::stoi(name.substr(6));
    EXPECT_GE(number, 1000);
    EXPECT_LE(number, 9999);
    EXPECT_EQ(defaultSessionName(4711), "Table 4711");
}

// Both %s and %n take pointers, so formatting an integer with this text would be undefined
// behaviour; the name must come out unformatted.
TEST_F(MultiplayerPagesTest, AFormatThatTakesNoIntegerIsShownAsItStands)
{
    CStructuredDataText strings;
    const std::string text = "net_sessname_default \"Table %s%n\"\n";
    strings.open(text.data(), text.size());
    loadTextTable(globalTextTable(), strings);
    world->bindMultiplayerPages();
    EXPECT_EQ(sessionName(), "Table %s%n");
}

TEST_F(MultiplayerPagesTest, TheSetUpPageAndTheWaitingPopupsLeaveCloseTheSession)
{
    world->bindMultiplayerPages();
    auto peer = std::make_shared<Testing::CFakePeer>();
    for (const char* page : {"page_multiplayer_set", "popup_net_wait"}) {
        // Set anew for each page, so the second pass can't succeed on what the first one's handler
        // left behind.
        world->peer = peer;
        world->sessionHost = false;
        JPtr<UI::JUIObject> p;
        UI::getUIObject(page, p);
        // The pop-up closes the session through its button, the set-up page merely by being shown.
        if (std::string(page) == "popup_net_wait") {
            JPtr<UI::JButton> leave;
            p->getNamedControl("leave", leave);
            leave->onClick.raise(leave.get());
        } else {
            p->fireOnShow(p.get());
        }
        EXPECT_FALSE(world->peer) << page;
        EXPECT_TRUE(world->sessionHost) << page;
    }
}

// A host goes on from its host page to the game settings and player pages: hiding those
// schedules the lobby leave only while it hosts, and the leave keeps the session while one of the
// three pages shows.
TEST_F(MultiplayerPagesTest, AHostKeepsItsLobbyOnItsMatchPagesAndLeavesItAfterThem)
{
    world->bindMultiplayerPages();
    JPtr<UI::JUIObject> host, settings, players;
    UI::getUIObject("page_multiplayer_host", host);
    UI::getUIObject("common_game_settings", settings);
    UI::getUIObject("common_game_players", players);
    host->setVisible(false);
    ASSERT_TRUE(sessionState().pages);
    EXPECT_FALSE(sessionState().pages->hostLobbyShown());
    for (UI::JUIObject* page : {host.get(), settings.get(), players.get()}) {
        page->setVisible(true);
        EXPECT_TRUE(sessionState().pages->hostLobbyShown()) << page->name();
        page->setVisible(false);
    }

    auto peer = std::make_shared<Testing::CFakePeer>();
    struct CCase {
        const char* what;
        bool withPeer;
        bool host;
        // Whether hiding the page must set leaveAtFrame to a frame; -1 means no leave is pending.
        bool scheduled;
    };
    const CCase cases[] = {{"hosting", true, true, true},
                           {"no session", false, true, false},
                           {"joined", true, false, false}};
    for (const CCase& c : cases) {
        world->peer = c.withPeer ? peer : nullptr;
        world->sessionHost = c.host;
        // Clears a leave scheduled by the previous case, which would otherwise make the next one
        // look scheduled.
        sessionState().leaveAtFrame = -1;
        players->fireOnHide(nullptr);
        EXPECT_EQ(sessionState().leaveAtFrame >= 0, c.scheduled) << c.what;
    }
    world->peer = nullptr;
}

// The host's game start closes the waiting pop-up, then starts the pending game (none here).
TEST_F(MultiplayerPagesTest, TheGameStartAtAJoinedMachineClosesTheWaitingPopupAndStartsTheGame)
{
    world->bindMultiplayerPages();
    ASSERT_TRUE(world->onNetworkGameStart);
    JPtr<UI::JUIObject> popup;
    UI::getUIObject("popup_net_wait", popup);
    // Hidden first, so that its visibility below comes from showModal(), which also puts it on the
    // modal stack.
    popup->setVisible(false);
    UI::JUIObject::showModal("popup_net_wait");
    ASSERT_TRUE(popup->isVisible());
    world->pendingGame = nullptr;
    // With no pending game the start throws, so the checks after it also prove that the pop-up was
    // closed before the start was tried.
    EXPECT_EQ(Testing::errorOf<std::runtime_error>([&] { world->onNetworkGameStart(); }), "Invalid game type");
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(UI::uiState().modalStack.empty());
}

} // namespace
} // namespace Tk3D

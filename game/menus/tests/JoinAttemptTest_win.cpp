// A join that fails, through the real pages, the session and this layer's peers: a host of this
// process refuses every connection; the join page's play shows the waiting pop-up, the refusal
// arrives, and the player is back on a page that works, with the match he had put together. On
// the game's own pages, the pop-up says that the join failed (also when the host's match began
// without this copy's players), that the host removed this copy from its session, that a later
// try from this computer is refused until the host hosts anew, or, when a joined session ends,
// that the connection was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "data/generator/MenuImages.h"
#include "engine/scene/ViewState.h"
#include "engine/sheets/TextSheet_win.h"
#include "game/input/ActionMap_win.h"
#include "game/menus/PlayerPages_win.h"
#include "game/menus/tests/NetworkWorldFixture_win.h"
#include "game/menus/tests/PeerWorldFixture_win.h"
#include "game/net/MessageBodies.h"
#include "game/net/SessionData.h"
#include "game/net/Session_win.h"
#include "game/pool/Player.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/tests/Probe_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Testing {
namespace {

// The session hosted on `port` of this computer as the join page's search lists it (the search
// asks the session ports only, which other runs on this computer may hold), selected; the host
// has made `choices`.
void listSession(uint16_t port, const CHostChoices& choices)
{
    CSessionState& session = sessionState();
    CAvailableHost found;
    found.instance.Data1 = 0x4854;
    found.name = "Refusing";
    found.hostAddress = Net::CAddress::makeTcp(Net::Endpoint{Net::loopbackIp(), port});
    found.round = session.enumRound;
    found.choices = choices;
    session.availableHosts = {found};
    session.sessionTable->setCellText(0, 0, found.name);
    selectRow(session.sessionTable, 0);
}

class JoinAttempt : public CPeerWorldFixture {
protected:
    // A frame as the application makes one: the update, then the render's frame number (by which
    // a page that shows again is told so).
    void frame() override
    {
        CPeerWorldFixture::frame();
        advanceRenderFrame();
    }
};

// The waiting pop-up gives way to the join page, which searches again, and "popup_net_lost" says
// that the session could not be joined; its "ok" leaves the join page to the player.
TEST_F(JoinAttempt, ARefusedJoinGivesWayToTheJoinPageAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(startPeerWorld());
    JWorld& w = world();
    CSessionState& session = sessionState();
    // The host: a peer of this layer whose handler refuses every connection, on a free port.
    Net::Testing::CProbe host;
    host.refuseConnections = true;
    const uint16_t port = host.hostOnFreePort(kPoolApplicationGuid, L"Refusing", 4, {}, 0x4854);
    ASSERT_NE(port, 0);

    makeJ<JLocalPlayer>("Ann")->storeProfile();
    goPage("page_multiplayer_set");
    goPage("page_multiplayer_join");
    ASSERT_TRUE(w.peer);
    ASSERT_TRUE(session.sessionTable);
    selectRow(w.playerPage->profileTable, 0);
    click("page_multiplayer_join", "add");
    listSession(port, CHostChoices{"9ball", 0, 1, 0});

    click("page_multiplayer_join", "play");
    ASSERT_TRUE(pageVisible("popup_net_wait"));
    EXPECT_TRUE(framesUntil([&] { return !pageVisible("popup_net_wait"); }))
        << "the waiting pop-up stayed after the join had failed";
    EXPECT_TRUE(pageVisible("popup_net_lost"));
    EXPECT_EQ(shownText("popup_net_lost", "info"), "The session could not be joined.");
    frame();
    EXPECT_EQ(peerCurrentPage("startmenu"), "page_multiplayer_join");
    // The join page is prepared again: a new peer searches, and the next play may join.
    EXPECT_TRUE(w.peer);
    EXPECT_FALSE(w.sessionHost);
    EXPECT_TRUE(session.acceptingPlayers);
    EXPECT_TRUE(session.sessionTable);

    click("popup_net_lost", "ok");
    frame();
    EXPECT_FALSE(pageVisible("popup_net_lost"));
    EXPECT_TRUE(pageVisible("page_multiplayer_join"));
    EXPECT_TRUE(UI::uiState().modalStack.empty());
}

// The game's own pages in a window of 800 x 600, with this layer's DirectPlay classes.
class JoinAttemptLook : public CNetworkWorldTest {
protected:
    JoinAttemptLook() : CNetworkWorldTest(800, 600) {}

    // The choices this copy has made, which a host's session must match to be listed.
    CHostChoices chosen() const
    {
        return CHostChoices{world->pendingGame ? world->pendingGame->getName() : std::string(),
                            world->roomTypeGroup->selected, world->tableTypeGroup->selected,
                            world->cueTypeGroup->selected};
    }
    // Ann, a profile of this copy, in "In the match" of the join page, and "play" on the session
    // hosted on `port`: the waiting pop-up shows.
    void playOnJoinPage(uint16_t port)
    {
        makeJ<JLocalPlayer>("Ann")->storeProfile();
        UI::JUIObject::goMenu("page_multiplayer_set");
        drawFrame();
        UI::JUIObject::goMenu("page_multiplayer_join");
        ASSERT_TRUE(drawUntil([&] { return world->peer && sessionState().sessionTable; }));
        const CPlayerPageControls& page = *world->playerPage;
        selectRow(page.profileTable, 0);
        click("page_multiplayer_join", "add");
        ASSERT_EQ(page.matchTable->cellText(0, 0), "Ann");
        listSession(port, chosen());
        click("page_multiplayer_join", "play");
        ASSERT_TRUE(pageVisible("popup_net_wait"));
    }
    // The host's own player (`own`) or the joiner's, as the host's peer met it; 0 without one.
    static DPNID playerAt(const Net::Testing::CProbe& host, bool own)
    {
        for (const auto& [id, seen] : host.infoSeen())
            if (((seen.playerFlags & DPNPLAYER_LOCAL) != 0) == own)
                return id;
        return 0;
    }
    // The pop-up of a failed join, drawn (and saved as `shot`), over the join page.
    void expectJoinFailedShown(const char* shot)
    {
        drawFrame();
        drawFrame();
        saveShot(shot);
        EXPECT_EQ(shownText("popup_net_lost", "heading"), getText("comm_net_connfailed"));
        EXPECT_EQ(shownText("popup_net_lost", "info"), getText("net_join_failed"));
        EXPECT_TRUE(pageVisible("page_multiplayer_join"));
    }
    static double secondsSince(std::chrono::steady_clock::time_point from)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    }
    // `host` hosts on a free port, this copy joins it from its join page, and the host puts it out
    // of its session (its "remove" on the copy's last player): the pop-up shows. The host's port
    // (0 after a fatal failure).
    uint16_t joinAndBePutOut(Net::Testing::CProbe& host)
    {
        const uint16_t port = host.hostOnFreePort(kPoolApplicationGuid, L"Bar", 4, {}, 0x4854);
        EXPECT_NE(port, 0);
        playOnJoinPage(port);
        if (port == 0 || HasFatalFailure() || !drawUntil([] { return sessionState().joined; })) {
            ADD_FAILURE() << "the join did not connect";
            return 0;
        }
        const DPNID joinerId = playerAt(host, false);
        const auto start = std::chrono::steady_clock::now();
        const char why[] = "the host removed its last player from the match";
        if (joinerId == 0 || host.peer()->DestroyPeer(joinerId, why, sizeof why, 0) != S_OK ||
            !drawUntil([] { return pageVisible("popup_net_lost"); })) {
            ADD_FAILURE() << "the copy was not put out";
            return 0;
        }
        std::printf("the put-out copy was told %.3f s after the host put it out\n", secondsSince(start));
        return port;
    }
    // How wide the pop-up's heading is drawn: the columns of its box (190,160 260 x 30 of the
    // layered image's 640 x 480, stretched over the window) that hold the heading's gold.
    int32_t headingWidth()
    {
        const RECT ink = inkBounds(dev.readBackBuffer(), 800, RECT{237, 200, 563, 238}, PoolData::kGold, 0x30);
        return ink.right > ink.left ? int32_t(ink.right - ink.left) : 0;
    }
};

// The player's second try needs no new "add": a failed join keeps him in "In the match", and "play"
// on the session tries again at once. The failure reads as one, under the commentary's text of a
// failed connection; a session that was joined and then ended reads as a connection lost.
TEST_F(JoinAttemptLook, AFailedJoinSaysSoAndKeepsThePlayerInTheMatch)
{
    Net::Testing::CProbe host;
    host.refuseConnections = true;
    const uint16_t port = host.hostOnFreePort(kPoolApplicationGuid, L"Refusing", 4, {}, 0x4854);
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(playOnJoinPage(port));
    const CPlayerPageControls& page = *world->playerPage;
    ASSERT_TRUE(drawUntil([] { return pageVisible("popup_net_lost"); })) << "the join did not fail";
    expectJoinFailedShown("join_failed");
    EXPECT_EQ(JPlayer::getPlayers().size(), 1u);
    EXPECT_EQ(page.matchTable->cellText(0, 0), "Ann") << "the player left \"In the match\"";
    EXPECT_EQ(page.profileTable->rowCount(), 0) << "the player's profile is back among the profiles";
    const int32_t failedWidth = headingWidth();
    EXPECT_GT(failedWidth, 0) << "no heading is drawn";

    // The next try, at once: the host takes players now, and then goes.
    click("popup_net_lost", "ok");
    drawFrame();
    listSession(port, chosen());
    EXPECT_TRUE(page.playButton->isEnabled());
    host.refuseConnections = false;
    click("page_multiplayer_join", "play");
    ASSERT_TRUE(pageVisible("popup_net_wait"));
    ASSERT_TRUE(drawUntil([] { return sessionState().joined; })) << "the second try did not join";
    // The host was told the player's name: the match that was kept joined.
    const std::string ann = peerInfoText({"Ann"});
    EXPECT_TRUE(eventually([&] {
        return std::ranges::any_of(host.infoSeen(), [&](const auto& seen) {
            return std::string(seen.second.data.begin(), seen.second.data.end()) == ann;
        });
    })) << "the host was not told the player's name";
    host.close();
    ASSERT_TRUE(drawUntil([] { return pageVisible("popup_net_lost"); })) << "the host's leave was not told";
    drawFrame();
    drawFrame();
    saveShot("join_lost");
    EXPECT_EQ(shownText("popup_net_lost", "heading"), "Connection lost");
    EXPECT_EQ(shownText("popup_net_lost", "info"), getText("net_lost_host"));
    // The two headings are drawn, and differ.
    EXPECT_GT(headingWidth(), 0) << "no heading is drawn";
    EXPECT_GT(std::abs(headingWidth() - failedWidth), 8) << "both pop-ups show one heading";
}

// The host's match began as this copy joined: the game start names the host's player only. This
// copy does not watch a match without its players: it leaves the session, the pop-up says that
// the session could not be joined, Ann stays in "In the match", and the mouse is not taken.
TEST_F(JoinAttemptLook, AGameStartWithoutThisCopysPlayersEndsTheJoinAsAFailedOne)
{
    Net::Testing::CProbe host;
    const uint16_t port = host.hostOnFreePort(kPoolApplicationGuid, L"Bar", 4, {}, 0x4854);
    ASSERT_NE(port, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(playOnJoinPage(port));
    ASSERT_TRUE(drawUntil([] { return sessionState().joined; })) << "the join did not connect";
    const DPNID hostId = playerAt(host, true);
    const DPNID joinerId = playerAt(host, false);
    ASSERT_NE(joinerId, 0u);

    const std::vector<uint8_t> payload = encodePayload(CGameStartBody{{{"Host", hostId}}});
    DPN_BUFFER_DESC buffer{DWORD(payload.size()), const_cast<BYTE*>(payload.data())};
    DPNHANDLE handle = 0;
    const auto sent = std::chrono::steady_clock::now();
    host.peer()->SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle,
                        DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
    ASSERT_TRUE(drawUntil([] { return pageVisible("popup_net_lost"); })) << "the copy stayed in the host's match";
    std::printf("the joiner was told %.3f s after its play, %.3f s after the host's game start\n", secondsSince(start),
                secondsSince(sent));
    expectJoinFailedShown("join_started_without_us");
    EXPECT_EQ(world->state, kStateStartMenus);
    EXPECT_FALSE(isInputCaptured()) << "the window keeps the mouse";
    ASSERT_EQ(JPlayer::getPlayers().size(), 1u);
    EXPECT_EQ(world->playerPage->matchTable->cellText(0, 0), "Ann") << "the player left \"In the match\"";
    // The host sees this copy leave.
    EXPECT_TRUE(host.waitFor(
        [&](const std::vector<Net::Testing::Event>& events) {
            return std::ranges::any_of(events, [&](const Net::Testing::Event& e) {
                return e.id == DPN_MSGID_DESTROY_PLAYER && e.player == joinerId;
            });
        },
        kHungWaitLimit));
}

// The host put this copy out of its session (its "remove" on the copy's last player): while the
// host is still there, the pop-up says that the host removed it, not that the host has left.
TEST_F(JoinAttemptLook, ACopyThatTheHostPutsOutReadsThatTheHostRemovedIt)
{
    Net::Testing::CProbe host;
    ASSERT_NE(joinAndBePutOut(host), 0);
    drawFrame();
    drawFrame();
    saveShot("join_removed");
    EXPECT_EQ(shownText("popup_net_lost", "heading"), "Connection lost");
    EXPECT_EQ(shownText("popup_net_lost", "info"), getText("net_removed"));
    EXPECT_FALSE(world->peer) << "the session was left";
    EXPECT_FALSE(isInputCaptured());
}

// Once the host has put this computer out of its session, every later try from it (the same copy,
// or another copy on this computer) is refused while the session stays listed: the pop-up says, in
// the game's words, that the host removed this computer and that only a new session lets it back,
// over the join page, at each try.
TEST_F(JoinAttemptLook, ARemovedComputerReadsAtEachTryThatTheHostMustHostAnew)
{
    Net::Testing::CProbe host;
    const uint16_t port = joinAndBePutOut(host);
    ASSERT_NE(port, 0);
    click("popup_net_lost", "ok");

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_NO_FATAL_FAILURE(playOnJoinPage(port));
        ASSERT_TRUE(drawUntil([] { return pageVisible("popup_net_lost"); })) << "the try was not refused";
        drawFrame();
        drawFrame();
        saveShot("join_refused_removed");
        EXPECT_EQ(shownText("popup_net_lost", "heading"), getText("comm_net_connfailed"));
        EXPECT_EQ(shownText("popup_net_lost", "info"), getText("net_join_removed"));
        EXPECT_TRUE(pageVisible("page_multiplayer_join"));
        EXPECT_EQ(world->playerPage->matchTable->cellText(0, 0), "Ann") << "the player left \"In the match\"";
        EXPECT_FALSE(isInputCaptured());
        click("popup_net_lost", "ok");
        drawFrame();
    }
}

} // namespace
} // namespace Tk3D::Testing

// A join that fails, through the real pages, the session and this layer's peers: a host of this
// process refuses every connection; the join page's play shows the waiting pop-up, the refusal
// arrives, and the player is back on a page that works.
#include <gtest/gtest.h>

#include "engine/scene/ViewState.h"
#include "engine/sheets/TextSheet_win.h"
#include "game/menus/PlayerPages_win.h"
#include "game/menus/tests/PeerWorldFixture_win.h"
#include "game/net/Session_win.h"
#include "game/pool/Player.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/tests/Probe_win.h"

namespace Tk3D::Testing {
namespace {

class JoinAttempt : public CPeerWorldFixture {
protected:
    // A frame as the application makes one: the update, then the render's frame number (by which
    // a page that shows again is told so).
    void frame() override
    {
        CPeerWorldFixture::frame();
        advanceRenderFrame();
    }
    static std::string infoText(const char* page)
    {
        JPtr<JTextSheet> sheet;
        getPageControl(page, "info", sheet);
        return sheet && sheet->textImage() ? sheet->textImage()->text : std::string();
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
    // The session as the join page's search lists it (the search asks the session ports only,
    // which other runs on this computer may hold).
    CAvailableHost found;
    found.instance.Data1 = 0x4854;
    found.name = "Refusing";
    found.hostAddress = Net::CAddress::makeTcp(Net::Endpoint{Net::loopbackIp(), port});
    found.round = session.enumRound;
    found.choices = CHostChoices{"9ball", 0, 1, 0};
    session.availableHosts = {found};
    session.sessionTable->setCellText(0, 0, found.name);
    selectRow(session.sessionTable, 0);

    click("page_multiplayer_join", "play");
    ASSERT_TRUE(pageVisible("popup_net_wait"));
    EXPECT_TRUE(framesUntil([&] { return !pageVisible("popup_net_wait"); }))
        << "the waiting pop-up stayed after the join had failed";
    EXPECT_TRUE(pageVisible("popup_net_lost"));
    EXPECT_EQ(infoText("popup_net_lost"), "The session could not be joined.");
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

} // namespace
} // namespace Tk3D::Testing

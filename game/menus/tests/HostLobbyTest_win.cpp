// The game hosting on its own pages, joined over this layer's sockets on the loopback network: the
// host page says who has joined; and while a hostile peer that speaks our protocol floods the
// host with players of valid names who join and leave over and over, from 64 addresses or from a
// thousand in turn, the host keeps its frames (measured without and with the flood in one run),
// its threads and its memory, its pop-up names the players who left that fit it, and a copy that
// joins for the first time joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "data/generator/MenuImages.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/tests/NetworkWorldFixture_win.h"
#include "game/menus/tests/PeerWorldFixture_win.h"
#include "game/net/SessionData.h"
#include "game/net/Session_win.h"
#include "game/pool/Player.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/DirectPlay8_win.h"
#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/JoinLine.h"
#include "platform/dplay8/tests/ConnectionFlood_win.h"
#include "platform/dplay8/tests/Probe_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Testing {
namespace {

using Clock = std::chrono::steady_clock;

// The frames each measure counts, and the turns of measures without and with the flood.
constexpr int kMeasuredFrames = 60;
constexpr int kRounds = 3;

// The game's own pages in a window of 640 x 480 (one pixel of their images each), with this
// layer's DirectPlay classes.
class HostLobby : public CNetworkWorldTest {
protected:

    // Hosts from the host page on a free port of every interface (the session ports may be
    // another run's), then goes on through `pages`, as a host sets up its match.
    void host(std::initializer_list<const char*> pages = {})
    {
        port = Net::Testing::freePortForTcpAndUdp();
        ASSERT_NE(port, 0);
        sessionState().deviceAddress = Net::CAddress::makeTcp(Net::Endpoint{0, port});
        UI::JUIObject::goMenu("page_multiplayer_set");
        drawFrame();
        UI::JUIObject::goMenu("page_multiplayer_host");
        drawFrame();
        ASSERT_TRUE(world->peer && world->sessionHost) << "the page did not host";
        for (const char* page : pages) {
            UI::JUIObject::goMenu(page);
            drawFrame();
            ASSERT_TRUE(pageVisible(page));
        }
    }
    Net::Testing::Found session() const
    {
        Net::Testing::Found found;
        found.sender = Net::CAddress::makeTcp(Net::Endpoint{Net::loopbackIp(), port});
        return found;
    }

    struct Measure {
        double framesPerSecond = 0;
        size_t mostThreads = 0;
        size_t mostMemory = 0;
    };
    // kMeasuredFrames frames as the application draws them, their rate over the wall time they
    // took, and the most threads and memory seen after some of them (looking costs time, which is
    // left out).
    Measure measureFrames()
    {
        Measure m;
        Clock::duration drawing{};
        for (int i = 0; i < kMeasuredFrames; ++i) {
            const auto start = Clock::now();
            drawFrame();
            drawing += Clock::now() - start;
            if (i % 10 == 0) {
                m.mostThreads = std::max(m.mostThreads, Net::Testing::threadsOfThisProcess());
                m.mostMemory = std::max(m.mostMemory, Net::Testing::memoryOfThisProcess());
            }
        }
        m.framesPerSecond = kMeasuredFrames / std::chrono::duration<double>(drawing).count();
        return m;
    }

    uint16_t port = 0;
};

// "Waiting for a player to join..." gives way to who has joined, and comes back when they leave.
TEST_F(HostLobby, TheHostPageSaysWhoHasJoined)
{
    ASSERT_NO_FATAL_FAILURE(host());
    const std::string waiting = shownText("page_multiplayer_host", "info");
    EXPECT_EQ(waiting, "Waiting for a player to join...");
    // The page's line of text as drawn: the pixels of its box (the window shows the image's pixels
    // one to one: the box of "info" is 268,80 330 x 40), which must hold its ink.
    const RECT box{262, 80, 604, 120};
    auto drawn = [&](const char* shot) {
        drawFrame();
        saveShot(shot);
        const std::vector<uint32_t> pixels = dev.readBackBuffer();
        const RECT ink = inkBounds(pixels, 640, box, PoolData::kCream, 0x28);
        EXPECT_GT(ink.right - ink.left, 50) << shot << ": no line is drawn";
        std::vector<uint32_t> line;
        for (LONG y = box.top; y < box.bottom && !pixels.empty(); ++y)
            for (LONG x = box.left; x < box.right; ++x)
                line.push_back(pixels[size_t(y * 640 + x)]);
        return line;
    };
    const std::vector<uint32_t> waitingLine = drawn("host_waiting");

    // A machine of this layer joins naming `names`; the host page says so, as a person reads it.
    auto joins = [&](Net::Testing::CProbe& machine, const std::vector<std::string>& names, const std::string& shown,
                     const char* shot) {
        const std::string info = peerInfoText(names);
        ASSERT_EQ(machine.setInfo({info.begin(), info.end()}), S_OK);
        ASSERT_EQ(machine.connect(kPoolApplicationGuid, session(), 0), S_OK);
        EXPECT_TRUE(drawUntil([&] { return shownText("page_multiplayer_host", "info") == shown; }))
            << shownText("page_multiplayer_host", "info");
        const std::vector<uint32_t> line = drawn(shot);
        size_t changed = 0;
        for (size_t i = 0; i < std::min(line.size(), waitingLine.size()); ++i)
            changed += closeTo(line[i], waitingLine[i], 0x28) ? 0 : 1;
        EXPECT_GT(changed, 300u) << "the page still shows the waiting line";
    };
    Net::Testing::CProbe bert, more;
    ASSERT_NO_FATAL_FAILURE(joins(bert, {"Bert"}, "Bert has joined.", "host_joined"));
    ASSERT_NO_FATAL_FAILURE(joins(more, {"Cy", "Dee"}, "Bert, Cy and Dee have joined.", "host_joined_three"));

    bert.close();
    more.close();
    EXPECT_TRUE(drawUntil([&] { return shownText("page_multiplayer_host", "info") == waiting; }))
        << shownText("page_multiplayer_host", "info");
}

// The flood's joins and leaves cost the host's main thread, threads and memory a bounded amount
// whatever their rate and however many addresses they come from: its frames keep at least half
// their rate without the flood, its pop-up names those who left that fit it and counts the others,
// and a copy that joins for the first time joins. The frames are measured in turns without and
// with the flood, and the best of each compared, so that other work on the computer, which comes
// and goes, weighs on both alike.
struct FloodCase {
    const char* name;
    uint32_t addresses;
    size_t inFlight;
    bool addressesInTurn; // each connection from the next address; else each keeps its own
};

class HostLobbyFlood : public HostLobby, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(HostLobbyFlood, AFloodOfJoinsAndLeavesKeepsHalfTheHostsFramesAndANewCopyJoins)
{
    const FloodCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(host({"common_game_settings", "common_game_players"}));
    measureFrames(); // the pages' first frames load what they show

    Net::HelloFrame hello;
    std::memcpy(hello.application.data(), &kPoolApplicationGuid, 16);
    const std::string guest = peerInfoText({"Guest"});
    hello.player.data.assign(guest.begin(), guest.end());
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i < c.addresses; ++i)
        addresses.push_back(Net::ipOf(127, uint8_t(60 + i / 62500), uint8_t(1 + i / 250 % 250), uint8_t(1 + i % 250)));

    // The threads and the memory before any flood, and the most with one.
    Measure quiet, flooded, before;
    double copyJoinedIn = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const Measure q = measureFrames();
        quiet.framesPerSecond = std::max(quiet.framesPerSecond, q.framesPerSecond);
        if (round == 0)
            before = q;

        Net::Testing::CConnectionFlood flood(addresses, Net::Endpoint{Net::loopbackIp(), port}, c.inFlight,
                                             {Net::encodeFrame(hello), {}},
                                             {.leaveWhenWelcomed = true, .addressesInTurn = c.addressesInTurn});
        // In full swing: every address has knocked, players have joined and left, and the host
        // has told of those who left (a flood of a thousand connections takes a while to knock).
        ASSERT_TRUE(eventually(
            [&] {
                drawFrame();
                const auto n = flood.counts();
                return n.sent >= c.addresses && n.welcomed >= Net::kMaxJoinsPerSecond && pageVisible("popup_net_lost");
            },
            std::chrono::seconds(120)))
            << "the flood did not get going: " << flood.counts().sent << " connections, " << flood.counts().welcomed
            << " joins";
        const Net::Testing::CConnectionFlood::Counts start = flood.counts();
        const Measure f = measureFrames();
        const Net::Testing::CConnectionFlood::Counts end = flood.counts();
        std::printf("%s, round %d: %.1f frames a second without the flood, %.1f with it (%zu joins and %zu "
                    "refusals during its measure); threads %zu and %zu, memory %zu and %zu KiB\n",
                    c.name, round, q.framesPerSecond, f.framesPerSecond, end.welcomed - start.welcomed,
                    end.refused - start.refused, q.mostThreads, f.mostThreads, q.mostMemory / 1024,
                    f.mostMemory / 1024);
        EXPECT_GT(end.welcomed, start.welcomed) << "the flood went on during the measure";
        flooded.framesPerSecond = std::max(flooded.framesPerSecond, f.framesPerSecond);
        flooded.mostThreads = std::max(flooded.mostThreads, f.mostThreads);
        flooded.mostMemory = std::max(flooded.mostMemory, f.mostMemory);

        if (round == kRounds - 1) {
            // A copy that joins for the first time, from an address of its own, while the host
            // draws. The flood's players, who leave as soon as they are in, may fill the session
            // for a moment: then it is refused as a full session, and another copy tries.
            HRESULT joined = E_PENDING;
            std::unique_ptr<Net::Testing::CProbe> copy;
            for (uint8_t copyAddress = 1; copyAddress <= 5 && joined != S_OK; ++copyAddress) {
                copy = std::make_unique<Net::Testing::CProbe>();
                const std::string bert = peerInfoText({"Bert"});
                ASSERT_EQ(copy->setInfo({bert.begin(), bert.end()}), S_OK);
                Net::Testing::Found at = session();
                at.device = Net::CAddress::makeTcp(Net::Endpoint{Net::ipOf(127, 0, 13, copyAddress), 0});
                joined = E_PENDING;
                const auto knocked = Clock::now();
                std::thread knock(
                    [&] { joined = copy->connect(kPoolApplicationGuid, at, 0, std::chrono::seconds(20)); });
                drawUntil([&] { return joined != E_PENDING; });
                knock.join();
                copyJoinedIn = std::chrono::duration<double>(Clock::now() - knocked).count();
                std::printf("%s: copy %u %s in %.3f s\n", c.name, copyAddress,
                            joined == S_OK ? "joined" : joined == DPNERR_SESSIONFULL ? "found the session full" : "failed",
                            copyJoinedIn);
                if (joined != DPNERR_SESSIONFULL)
                    break;
            }
            EXPECT_EQ(joined, S_OK) << "a new copy was kept out";
            EXPECT_TRUE(drawUntil([] {
                return std::ranges::any_of(JPlayer::getPlayers(),
                                           [](const JPtr<JPlayer>& p) { return p->getName() == "Bert"; });
            })) << "the copy's player is not in the match";
        }
    }
    drawFrame();
    saveShot(std::string("host_flood_") + std::to_string(c.addresses));
    std::printf("%s: %.1f frames a second with the flood against %.1f without (the best of %d turns); a new copy "
                "joined in %.3f s\n",
                c.name, flooded.framesPerSecond, quiet.framesPerSecond, kRounds, copyJoinedIn);
    EXPECT_GE(flooded.framesPerSecond, quiet.framesPerSecond / 2) << "the flood took the host's frames";
    // Two threads for each connection being joined, closing after it made room, or joined as a
    // player, and the flood's own; under Wine a thread costs about a megabyte.
    const size_t players = size_t(std::max(world->pendingGame->maxPlayers, 0));
    const size_t threads = 2 * (Net::kMaxJoiningConnections + Net::kMaxJoiningEnding + players) + 1;
    EXPECT_LE(flooded.mostThreads, before.mostThreads + threads);
    EXPECT_LE(flooded.mostMemory, before.mostMemory + (threads + 16) * 1024 * 1024);
    const std::string notice = shownText("popup_net_lost", "info");
    EXPECT_NE(notice.find(" more"), std::string::npos) << notice;
    EXPECT_LE(std::count(notice.begin(), notice.end(), '\r'), 2) << notice;
}

INSTANTIATE_TEST_SUITE_P(Floods, HostLobbyFlood,
                         ::testing::Values(FloodCase{"64 addresses", 64, 64, false},
                                           FloodCase{"1,000 addresses in turn, 256 hellos in flight", 1000, 256, true}),
                         [](const auto& info) { return std::to_string(info.param.addresses) + "Addresses"; });

} // namespace
} // namespace Tk3D::Testing

// The session's notification handler and its messages, driven with notifications as DirectPlay
// gives them: hosts found and checked against this copy's settings page, players joining and
// leaving the lobby and the match, the refusals while not accepting, and a leave that never waits
// for a network thread blocked on the full queue. Then this copy hosting over the real layer on
// 127.0.0.1, knocked at by joiners of the layer: those the lobby could not show, and a judge that
// leaves behind a full queue.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/scene/ViewState.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/VScroller.h"
#include "engine/ui/tests/UITestKit.h"
#include "game/net/DirectPlayPeer_win.h"
#include "game/net/IncomingQueue.h"
#include "game/net/NetMsgRules.h"
#include "game/net/Session_win.h"
#include "game/pool/Player.h"
#include "game/pool/tests/EffectsRecorder.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/TestMatch.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/DirectPlay8_win.h"
#include "platform/dplay8/tests/Probe_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D {
namespace {

class CRecordingPages final : public ISessionPages {
public:
    void setupPlayerSelectPage(UI::JUIObject*) override { calls.push_back("setup"); }
    void refreshPlayerTables() override { calls.push_back("refresh"); }
    void showPlayersLeft(const std::vector<std::string>& names) override
    {
        std::string call = "left ";
        for (const std::string& name : names)
            call += (call.size() > 5 ? "," : "") + name;
        calls.push_back(call);
    }
    void showIngameMenu() override { calls.push_back("ingame menu"); }
    bool hostLobbyShown() override { return lobbyShown; }
    std::vector<std::string> calls;
    bool lobbyShown = false;
};

// The game settings page with three enabled items in each of its radio groups, the second cue
// disabled.
class SessionTest : public UI::Testing::UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        JPtr<UI::JUIObject> settings = addPage(root.get(), "common_game_settings");
        for (const char* name : {"room_type", "table_type", "cue_type"}) {
            JPtr<UI::JRadioGroup> group = makeJ<UI::JRadioGroup>();
            group->setName(name);
            for (int i = 0; i < 3; ++i) {
                JPtr<UI::JButton> item = makeJ<UI::JButton>();
                item->setName(std::string(name) + std::to_string(i));
                group->items.push_back({item, nullptr});
            }
            settings->addChild(group.get());
            UI::registerControl(settings.get(), group.get());
        }
        JPtr<UI::JRadioGroup> cues;
        settings->getNamedControl("cue_type", cues);
        cues->items[1].button->setEnabled(false);

        world().setEffects(&effects);
        gameTypes().push_back(match.game);
        CoInitialize(nullptr);
        ASSERT_EQ(Net::registerDirectPlay8Classes(), S_OK);
        JNMsg::initSession(world());
        world().peer = peer;
        sessionState().pages = &pages;
    }
    void TearDown() override
    {
        sessionState().pages = nullptr;
        sessionState().acceptingPlayers = false;
        JNMsg::closeSession(world());
        Net::revokeDirectPlay8Classes();
        CoUninitialize();
        gameTypes().clear();
        world().setEffects(nullptr);
        UITest::TearDown();
    }
    JWorld& world() { return *match.world; }

    // A reply of the session `instance` publishing `reserved`.
    void reply(uint8_t instance, const std::string& reserved, const wchar_t* name = L"Bar - Nine-ball")
    {
        DPN_APPLICATION_DESC desc{};
        desc.dwSize = sizeof desc;
        desc.guidInstance.Data1 = instance;
        desc.pwszSessionName = const_cast<wchar_t*>(name);
        desc.pvApplicationReservedData = const_cast<char*>(reserved.data());
        desc.dwApplicationReservedDataSize = DWORD(reserved.size());
        DPNMSG_ENUM_HOSTS_RESPONSE response{};
        response.dwSize = sizeof response;
        response.pApplicationDescription = &desc;
        EXPECT_EQ(JNMsg::messageHandler(&world(), DPN_MSGID_ENUM_HOSTS_RESPONSE, &response), S_OK);
    }
    // A created player whose information carries `data` (null: none), as GetPeerInfo fills it, of
    // a machine this one reaches at `address` (as the peer layer names it; "": unknown).
    JPtr<JNMsg> created(DPNID id, const std::string& data, DWORD flags = 0, const std::string& address = {})
    {
        std::vector<uint8_t> block(sizeof(DPN_PLAYER_INFO) + data.size());
        auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(block.data());
        info->dwSize = sizeof(DPN_PLAYER_INFO);
        info->dwPlayerFlags = flags;
        info->dwDataSize = DWORD(data.size());
        info->pvData = block.data() + sizeof(DPN_PLAYER_INFO);
        std::copy(data.begin(), data.end(), block.begin() + sizeof(DPN_PLAYER_INFO));
        return makeJ<JNMsgPlayerUpdate>(world(), id, std::move(block), address);
    }
    // A payload received from `sender` through the session's handler, as DirectPlay delivers it
    // (the bytes stay alive for the test); answers the handler's result.
    HRESULT receive(DPNID sender, const std::vector<uint8_t>& payload, DPNHANDLE buffer)
    {
        const std::vector<uint8_t>& kept = m_payloads.emplace_back(payload);
        DPNMSG_RECEIVE received{};
        received.dwSize = sizeof received;
        received.dpnidSender = sender;
        received.pReceiveData = const_cast<BYTE*>(kept.empty() ? nullptr : kept.data());
        received.dwReceiveDataSize = DWORD(kept.size());
        received.hBufferHandle = buffer;
        return JNMsg::messageHandler(&world(), DPN_MSGID_RECEIVE, &received);
    }
    // The lines of the log and the commentary messages the effects were given.
    std::vector<std::string> said() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : effects.log)
            if (line.rfind("log ", 0) == 0 || line.rfind("message ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    std::vector<std::string> playerNames() const
    {
        std::vector<std::string> names;
        for (const JPtr<JPlayer>& p : JPlayer::getPlayers())
            names.push_back(p->getName());
        return names;
    }

    Testing::CTestMatch match{2, 1};
    Testing::CEffectsRecorder effects;
    std::shared_ptr<Testing::CFakePeer> peer = std::make_shared<Testing::CFakePeer>();
    CRecordingPages pages;

private:
    std::list<std::vector<uint8_t>> m_payloads;
};

TEST_F(SessionTest, FoundHostsAreListedOnlyWhenThisCopyCanPlayTheirChoices)
{
    const std::string type = match.game->getName();
    reply(1, reservedDataText({type, 0, 1, 2}));
    reply(2, reservedDataText({type, 0, 1, 2}), L"Second");
    reply(1, reservedDataText({type, 2, 2, 0}), L"Renamed"); // the same session again: newer data
    const char* const refused[] = {"2\n\"x\"\n0\n0\n0\n", "garbage {"};
    for (const char* text : refused)
        reply(3, text);
    reply(4, reservedDataText({"snooker", 0, 0, 0}));
    reply(5, reservedDataText({type, 0, 1, 1})); // a disabled cue
    reply(6, reservedDataText({type, 3, 0, 0})); // no fourth room
    JNMsg::queueProcess();

    const std::vector<CAvailableHost>& hosts = sessionState().availableHosts;
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].instance.Data1, 1u);
    EXPECT_EQ(hosts[0].name, "Renamed");
    EXPECT_EQ(hosts[0].choices, (CHostChoices{type, 2, 2, 0}));
    EXPECT_EQ(hosts[1].name, "Second");
}

// The handler marks the list changed before it pushes the host: a poll between the two takes the
// change with nothing to apply, and the next poll, which applies the host, still lists it.
TEST_F(SessionTest, AHostAppliedAfterThePollThatTookTheChangeIsListed)
{
    JPtr<UI::JScrollTable> table = makeJ<UI::JScrollTable>();
    table->columns = 3;
    sessionState().sessionTable = table;
    sessionState().enumHandle = 1; // a round runs
    sessionState().hostListChanged = true;
    JNMsg::pollNetwork(world());
    EXPECT_EQ(table->rowCount(), 0);

    CAvailableHost host;
    host.instance.Data1 = 7;
    host.name = "Bar - Nine-ball";
    host.choices = {match.game->getName(), 0, 1, 2};
    ASSERT_TRUE(JNMsg::queuePush(makeJ<JNMsgAvailableHost>(host)));
    JNMsg::pollNetwork(world());
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->cellText(0, 0), "Bar - Nine-ball");
    sessionState().sessionTable.reset();
    sessionState().enumHandle = 0;
}

TEST_F(SessionTest, JoinersPlayersEnterTheHostsLobbyWithinTheGamesPlacesAndLeaveWithTheirMachine)
{
    sessionState().acceptingPlayers = true;
    world().sessionHost = true;
    world().pendingGame = match.game;
    match.game->maxPlayers = 4;
    const std::vector<std::string> before = playerNames();

    // The host's own player, then a joiner with names that need escapes and more names than places:
    // those that find a place join.
    created(1, peerInfoText({"Host"}), DPNPLAYER_LOCAL)->apply();
    EXPECT_EQ(playerNames(), before);
    ASSERT_EQ(before.size(), 1u);
    created(7, peerInfoText({"Ann \"Cue\"", "back\\slash", "Cy", "Dee"}))->apply();
    std::vector<std::string> expected = before;
    for (const char* name : {"Ann \"Cue\"", "back\\slash", "Cy"})
        expected.push_back(name);
    EXPECT_EQ(playerNames(), expected);
    EXPECT_EQ(JPlayer::getPlayers().back()->getNetworkId(), 7);

    // A machine whose players the lobby could not show, or for whose players it has no place, adds
    // nobody: it is put out of the session, with a line.
    struct CRefused {
        std::string data;
        const char* why;
    };
    const CRefused refused[] = {
        {"\"Eve\"\n{ \"Mallory\" }\n", "a player list that cannot be read"},
        {peerInfoText({"Eve", std::string(kMaxRemoteNameLength + 1, 'x')}), "a player name of 65 bytes, at most 64"},
        {"", "no player name"},
        {peerInfoText({"Zed"}), "no place for its players: the lobby holds 4 of 4"},
    };
    for (const CRefused& r : refused) {
        effects.clear();
        created(8, r.data, 0, "10.0.0.8:50008")->apply();
        EXPECT_EQ(playerNames(), expected) << r.why;
        ASSERT_EQ(said().size(), 1u) << r.why;
        EXPECT_EQ(said()[0].rfind("log A joining machine (player 8 at 10.0.0.8:50008) was put out of the session: " +
                                      std::string(r.why),
                                  0),
                  0u)
            << said()[0];
    }

    // The joining machine leaves: its players go. The pages show the lobby as the polls left it.
    JNMsg::pollNetwork(world());
    makeJ<JNMsgPlayerUpdate>(world(), 7, std::vector<uint8_t>())->apply();
    EXPECT_EQ(playerNames(), before);
    frameClock().advance(kLobbyShowIntervalMs);
    JNMsg::pollNetwork(world());
    EXPECT_EQ(pages.calls, (std::vector<std::string>{"refresh", "left Ann \"Cue\",back\\slash,Cy", "refresh"}));
}

// However many machines join and leave the lobby between two frames, the pages are refreshed once
// a poll and told once of those who left.
TEST_F(SessionTest, JoinsAndLeavesOfOnePollRefreshThePagesOnce)
{
    sessionState().acceptingPlayers = true;
    world().sessionHost = true;
    world().pendingGame = match.game;
    match.game->maxPlayers = 4;
    // Within one frame's budget of applies.
    for (DPNID id = 10; id < 100; ++id) {
        ASSERT_TRUE(JNMsg::queuePush(created(id, peerInfoText({"Guest"}))));
        ASSERT_TRUE(JNMsg::queuePush(makeJ<JNMsgPlayerUpdate>(world(), id, std::vector<uint8_t>())));
    }
    JNMsg::pollNetwork(world());
    EXPECT_EQ(playerNames().size(), 1u) << "every guest left again";
    ASSERT_EQ(pages.calls.size(), 2u) << testing::PrintToString(pages.calls);
    EXPECT_EQ(pages.calls[0].substr(0, 11), "left Guest,");
    EXPECT_EQ(std::count(pages.calls[0].begin(), pages.calls[0].end(), ','), 89);
    EXPECT_EQ(pages.calls[1], "refresh");
    frameClock().advance(kLobbyShowIntervalMs);
    JNMsg::pollNetwork(world());
    EXPECT_EQ(pages.calls.size(), 2u) << "a poll that applied nothing refreshes nothing";

    // Changes soon after those wait, and show together once kLobbyShowIntervalMs have passed.
    ASSERT_TRUE(JNMsg::queuePush(created(200, peerInfoText({"Ann"}))));
    JNMsg::pollNetwork(world());
    ASSERT_TRUE(JNMsg::queuePush(makeJ<JNMsgPlayerUpdate>(world(), 200, std::vector<uint8_t>())));
    frameClock().advance(kLobbyShowIntervalMs - 1);
    JNMsg::pollNetwork(world());
    EXPECT_EQ(pages.calls.size(), 3u) << testing::PrintToString(pages.calls);
    frameClock().advance(1);
    JNMsg::pollNetwork(world());
    EXPECT_EQ(pages.calls, (std::vector<std::string>{pages.calls[0], "refresh", "refresh", "left Ann", "refresh"}));
}

TEST_F(SessionTest, AMachineLeavingTheMatchStopsItOncePerPlayerMessage)
{
    JPlayer::getPlayers().push_back(makeJ<JRemotePlayer>("Ann", 9));
    JPlayer::getPlayers().push_back(makeJ<JRemotePlayer>("Bo", 9));
    sessionState().acceptingPlayers = false;
    world().state = kStateRemoteTurn;
    created(10, peerInfoText({"Late"}))->apply(); // a player created during the match counts not
    makeJ<JNMsgPlayerUpdate>(world(), 9, std::vector<uint8_t>())->apply();
    int leftMessages = 0;
    for (const std::string& line : effects.log)
        leftMessages += line == "message net_left Ann" || line == "message net_left Bo";
    EXPECT_EQ(leftMessages, 2);
    EXPECT_EQ(world().state, kStateWaiting);
    EXPECT_EQ(JPlayer::getPlayers().back()->getNetworkId(), 0);
    EXPECT_EQ(pages.calls, std::vector<std::string>{"ingame menu"});
}

// Which side of the session the judge who leaves is on, and what the peer layer tells this copy
// when the judge's connection is reset.
struct JudgeLeaveCase {
    const char* name;
    bool judgeHosts; // this copy joined the judge's session; otherwise it hosts the judge
    bool queueFull;  // the judge's messages fill every place and a network thread waits with one more
};

class SessionJudgeLeaves : public SessionTest, public ::testing::WithParamInterface<JudgeLeaveCase> {
protected:
    void notify(DWORD id, void* message) { EXPECT_EQ(JNMsg::messageHandler(&world(), id, message), S_OK); }
    void destroyed(DPNID player, DWORD reason)
    {
        DPNMSG_DESTROY_PLAYER m{};
        m.dwSize = sizeof m;
        m.dpnidPlayer = player;
        m.dwReason = reason;
        notify(DPN_MSGID_DESTROY_PLAYER, &m);
    }
};

// A judge that struck, sent a simulation sync far ahead of this computer's physics and then the
// shot's end, and dropped its connection: the sync holds the queue for minutes of physics steps,
// but the leave is shown in the next drain, and what that computer sent goes (no fault of anyone's:
// no line in the error log). Also when its messages fill the queue: the notices of its leave (from
// another network thread than the one that waits) need no place, and the message that waited for
// one goes too.
TEST_P(SessionJudgeLeaves, AtOnceThoughItsSyncHoldsTheQueue)
{
    constexpr DPNID kAnn = 3, kBert = 9;
    const bool judgeHosts = GetParam().judgeHosts;
    JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JRemotePlayer>("Bert", int32_t(kBert))};
    JPlayer::setCurrentIndex(1);
    match.rack();
    world().shot.cueBall = JBall::find(0);
    world().shot.strength = 0.3f;
    world().localPlayerId = int32_t(kAnn);
    world().sessionHost = !judgeHosts;
    world().striker = false;
    world().state = kStateRemoteTurn;
    sessionState().acceptingPlayers = false;
    netMemberJoined(int32_t(kAnn), !judgeHosts);
    netMemberJoined(int32_t(kBert), judgeHosts);
    netSessionView().matchStarted = true;
    netSessionView().judgeId = int32_t(kBert);

    const std::vector<std::vector<uint8_t>> payloads = {encodePayload(CStrikeBody{5}),
                                                        encodePayload(CSimSyncBody{100000, {}}),
                                                        encodePayload(CSyncBody{true, 1})};
    for (size_t i = 0; i < payloads.size(); ++i)
        EXPECT_EQ(receive(kBert, payloads[i], DPNHANDLE(i + 1)), DPNSUCCESS_PENDING);
    frameClock().time = 1000;
    JNMsg::queueProcess();
    frameClock().time = 1000 + kStrikeDelayMs;
    JNMsg::queueProcess();
    ASSERT_EQ(world().state, kStateShotRunning) << "the strike was taken";
    JNMsg::queueProcess();
    ASSERT_EQ(world().state, kStateShotRunning) << "the sync holds the shot's end";

    std::vector<uint32_t> buffers = {1, 2, 3};
    std::thread waiting;
    if (GetParam().queueFull) {
        const std::vector<uint8_t> record = encodePayload(CHitParamsBody{});
        for (uint32_t buffer = 10; JNMsg::queueSync()->freePlaces() > 0; ++buffer) {
            receive(kBert, record, buffer);
            buffers.push_back(buffer);
        }
        buffers.push_back(999);
        waiting = std::thread([&] { receive(kBert, record, 999); });
    }
    const bool waits = !GetParam().queueFull || Testing::eventually([] { return JNMsg::queueSync()->waiting() == 1; });

    effects.clear();
    std::atomic<bool> told = false;
    std::thread network([&] {
        if (judgeHosts) {
            // Without its host the joined session is over: its end, then every player's.
            DPNMSG_TERMINATE_SESSION ended{};
            ended.dwSize = sizeof ended;
            ended.hResultCode = DPNERR_CONNECTIONLOST;
            notify(DPN_MSGID_TERMINATE_SESSION, &ended);
            destroyed(kAnn, DPNDESTROYPLAYERREASON_SESSIONTERMINATED);
            destroyed(kBert, DPNDESTROYPLAYERREASON_SESSIONTERMINATED);
        } else {
            destroyed(kBert, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
        }
        told = true;
    });
    const bool toldWithoutAPlace = Testing::eventually([&] { return told.load(); });
    if (!toldWithoutAPlace)
        JNMsg::queueBeginClosing(); // lets the network threads go
    network.join();
    if (!toldWithoutAPlace && waiting.joinable())
        waiting.join();
    ASSERT_TRUE(toldWithoutAPlace) << "a notice of the leave waited for a place";
    JNMsg::queueProcess();
    if (waiting.joinable())
        waiting.join();
    EXPECT_TRUE(waits) << "the judge's last message did not wait for a place";
    ++frameClock().frameCount; // the next frame's drain
    JNMsg::queueProcess();
    EXPECT_EQ(world().state, kStateWaiting);
    EXPECT_EQ(pages.calls, std::vector<std::string>{"ingame menu"});
    EXPECT_EQ(JPlayer::getPlayers()[1]->getNetworkId(), 0);
    EXPECT_EQ(said(), std::vector<std::string>{"message net_left Bert"});
    std::vector<uint32_t> returned = peer->returned();
    std::ranges::sort(returned);
    std::ranges::sort(buffers);
    EXPECT_EQ(returned, buffers);
    EXPECT_EQ(JNMsg::queueEmpty(), 0u);
    EXPECT_EQ(JNMsg::queueSync()->freePlaces(), kIncomingQueuePlaces);
}

INSTANTIATE_TEST_SUITE_P(Sides, SessionJudgeLeaves,
                         ::testing::Values(JudgeLeaveCase{"JoinerJudges", false, false},
                                           JudgeLeaveCase{"HostJudges", true, false},
                                           JudgeLeaveCase{"JoinerJudgesBehindAFullQueue", false, true},
                                           JudgeLeaveCase{"HostJudgesBehindAFullQueue", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Payloads that are no message: each leaves a line naming its sender when the main thread drains
// the queue; the handler lets DirectPlay free their buffers.
TEST_F(SessionTest, AnEmptyOrUnknownPayloadLeavesALineWithItsSender)
{
    netMemberJoined(13, false, "10.0.0.13:50013");
    EXPECT_EQ(receive(12, {}, 1), S_OK);
    EXPECT_EQ(receive(13, {11, 0, 0}, 2), S_OK);
    JNMsg::queueProcess();
    EXPECT_EQ(said(), (std::vector<std::string>{
                          "log Network message dropped (empty message from player 12): it carries no type",
                          "log Network message dropped (message of unknown type 11 from player 13 at "
                          "10.0.0.13:50013): 3 bytes of a type no message has"}));
    EXPECT_TRUE(peer->returned().empty());
}

TEST_F(SessionTest, QueriesAndConnectionsAreAnsweredOnlyWhileAcceptingAndConnectResultsAreReported)
{
    for (DWORD id : {DWORD(DPN_MSGID_ENUM_HOSTS_QUERY), DWORD(DPN_MSGID_INDICATE_CONNECT)}) {
        sessionState().acceptingPlayers = false;
        EXPECT_EQ(JNMsg::messageHandler(&world(), id, nullptr), E_ACCESSDENIED);
        sessionState().acceptingPlayers = true;
        EXPECT_EQ(JNMsg::messageHandler(&world(), id, nullptr), S_OK);
    }

    DPNMSG_CONNECT_COMPLETE done{};
    done.dwSize = sizeof done;
    done.hResultCode = DPNERR_HOSTREJECTEDCONNECTION;
    done.dpnidLocal = 0;
    JNMsg::messageHandler(&world(), DPN_MSGID_CONNECT_COMPLETE, &done);
    JNMsg::pollNetwork(world());
    EXPECT_EQ(effects.log.back(), "message net_connfailed");
    EXPECT_FALSE(world().peer); // the session was left
    EXPECT_TRUE(world().sessionHost);
    EXPECT_TRUE(world().striker);
    EXPECT_EQ(world().localPlayerId, -1);

    world().peer = peer;
    done.hResultCode = S_OK;
    done.dpnidLocal = 42;
    JNMsg::messageHandler(&world(), DPN_MSGID_CONNECT_COMPLETE, &done);
    EXPECT_EQ(world().localPlayerId, 42);
    JNMsg::pollNetwork(world());
    EXPECT_EQ(effects.log.back(), "message net_waitstart");
    EXPECT_TRUE(world().peer);
}

TEST_F(SessionTest, LeavingReleasesANetworkThreadBlockedOnTheFullQueue)
{
    // Messages the main thread does not take: the queue fills up, then a producer waits.
    world().state = kStateShotRunning;
    for (uint32_t i = 0; i < kIncomingQueuePlaces; ++i)
        ASSERT_TRUE(JNMsg::queuePush(makeJ<JNMsgAvailableHost>(CAvailableHost{})));
    std::atomic<int> pushed{-1};
    std::thread producer([&] { pushed = JNMsg::queuePush(makeJ<JNMsgAvailableHost>(CAvailableHost{})) ? 1 : 0; });
    // The leave comes once the producer waits for a place.
    const IQueueSync& sync = *JNMsg::queueSync();
    EXPECT_TRUE(Testing::eventually([&] { return sync.waiting() == 1 || pushed != -1; }));
    EXPECT_EQ(sync.waiting(), 1u) << "the producer does not wait on the full queue";
    EXPECT_EQ(sync.freePlaces(), 0u);
    EXPECT_EQ(pushed, -1);
    JNMsg::leaveSession(world());
    producer.join();
    EXPECT_EQ(pushed, 0);
    EXPECT_FALSE(world().peer);
    EXPECT_EQ(JNMsg::queueEmpty(), 0u);
    // The next session admits producers again.
    EXPECT_TRUE(JNMsg::queuePush(makeJ<JNMsgAvailableHost>(CAvailableHost{})));
}

TEST_F(SessionTest, TheHostEndingTheSessionLeavesTheWaitingPopupAsItsButtonWould)
{
    JPtr<UI::JUIObject> popup = addPage(root.get(), "popup_net_wait");
    JPtr<UI::JButton> leave = makeJ<UI::JButton>();
    leave->setName("leave");
    popup->addChild(leave.get());
    UI::registerControl(popup.get(), leave.get());
    struct CCounter {
        void click(JNode*) { ++count; }
        int count = 0;
    } counter;
    leave->onClick.hook(&counter, &CCounter::click);

    world().state = kStateStartMenus;
    makeJ<JNMsgTerminateSession>(world(), DPNERR_CONNECTIONLOST)->apply();
    EXPECT_EQ(counter.count, 1);
    popup->setVisible(false);
    makeJ<JNMsgTerminateSession>(world(), DPNERR_CONNECTIONLOST)->apply();
    EXPECT_EQ(counter.count, 1);
}

} // namespace
} // namespace Tk3D

namespace Tk3D {
namespace {

TEST_F(SessionTest, AHiddenLobbyPageLeavesThreeFramesLaterUnlessTheMatchOrAJoinBegan)
{
    struct CCase {
        const char* what;
        bool acceptingAtTheEnd;
        bool left;
    };
    const CCase cases[] = {{"still in the lobby", true, true},
                           {"the match started", false, false},
                           {"the host went on to set up its match", true, false},
                           {"a joiner while a host page shows", true, true}};
    for (const CCase& c : cases) {
        const std::string what = c.what;
        world().peer = peer;
        world().sessionHost = what != "a joiner while a host page shows";
        pages.lobbyShown = what == "the host went on to set up its match" || !world().sessionHost;
        sessionState().acceptingPlayers = true;
        JNMsg::onLobbyPageHidden(world());
        for (int frame = 0; frame < 2; ++frame) {
            advanceRenderFrame();
            JNMsg::pollNetwork(world());
            EXPECT_TRUE(world().peer) << c.what << ", frame " << frame;
        }
        sessionState().acceptingPlayers = c.acceptingAtTheEnd;
        advanceRenderFrame();
        JNMsg::pollNetwork(world());
        EXPECT_EQ(!world().peer, c.left) << c.what;
        EXPECT_EQ(sessionState().leaveAtFrame, -1) << c.what;
    }
    world().sessionHost = true;
    pages.lobbyShown = false;
}

// The real DirectPlay layer on this machine: hosting publishes the pending game, and a join
// prepared while a leave is pending leaves this machine a non-host with a peer of its own.
TEST_F(SessionTest, HostingAndPreparingAJoinMakeTheirPeersAndFlags)
{
    ASSERT_TRUE(sessionState().deviceAddress);
    world().pendingGame = match.game;
    JNMsg::hostSession(world());
    EXPECT_TRUE(world().peer);
    EXPECT_NE(world().peer, peer);
    EXPECT_TRUE(world().sessionHost);
    EXPECT_TRUE(world().striker);
    EXPECT_TRUE(sessionState().acceptingPlayers);
    EXPECT_EQ(sessionState().appDesc.guidApplication, kPoolApplicationGuid);

    JNMsg::onLobbyPageHidden(world()); // a leave pending
    JNMsg::prepareJoin(world(), nullptr);
    EXPECT_TRUE(world().peer);
    EXPECT_FALSE(world().sessionHost);
    EXPECT_FALSE(world().striker);
    EXPECT_EQ(sessionState().leaveAtFrame, -1);
    EXPECT_EQ(pages.calls, std::vector<std::string>{"setup"});
    // Play without a session table (its host gone) begins nothing.
    JNMsg::startJoin(world());
    EXPECT_FALSE(std::count(effects.log.begin(), effects.log.end(), "message net_connecting"));

    JNMsg::leaveSession(world());
    EXPECT_FALSE(world().peer);
    EXPECT_TRUE(world().sessionHost);
}

} // namespace
} // namespace Tk3D

namespace Tk3D {
namespace {

using Net::Testing::CProbe;

// This copy hosts a nine-ball table of two players (or as many as tablePlayers() says), Ann at
// this computer, over the real layer.
class SessionHosted : public SessionTest {
protected:
    virtual int32_t tablePlayers() const { return 2; }
    void SetUp() override
    {
        SessionTest::SetUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann")};
        world().pendingGame = match.game;
        match.game->maxPlayers = tablePlayers();
        JNMsg::hostSession(world());
        auto* peer = dynamic_cast<CDirectPlayPeer*>(world().peer.get());
        ASSERT_TRUE(peer);
        DWORD size = 0;
        peer->get()->GetApplicationDesc(nullptr, &size, 0);
        std::vector<uint8_t> block(size);
        auto* desc = reinterpret_cast<DPN_APPLICATION_DESC*>(block.data());
        desc->dwSize = sizeof(DPN_APPLICATION_DESC);
        ASSERT_EQ(peer->get()->GetApplicationDesc(desc, &size, 0), S_OK);
        m_instance = desc->guidInstance;
        Net::createDirectPlay8Address(IID_IDirectPlay8Address, reinterpret_cast<void**>(m_here.put()));
        m_here->SetSP(&CLSID_DP8SP_TCPIP);
        const wchar_t here[] = L"127.0.0.1";
        m_here->AddComponent(DPNA_KEY_HOSTNAME, here, sizeof here, DPNA_DATATYPE_STRING);
    }
    // `joiner` finds the session and names `info` as its player information.
    bool find(CProbe& joiner, const std::string& info, Net::Testing::Found& session)
    {
        joiner.setInfo(std::vector<uint8_t>(info.begin(), info.end()));
        return Net::Testing::findSession(joiner, kPoolApplicationGuid, m_here.get(), session, &m_instance);
    }
    // `joiner` knocks with `info` as its player information; the result of its connection.
    HRESULT join(CProbe& joiner, const std::string& info)
    {
        Net::Testing::Found session;
        if (!find(joiner, info, session))
            return E_FAIL;
        return joiner.connect(kPoolApplicationGuid, session, 0);
    }
    // The host presses "play" (JWorld::onPlay's part of the session): from now on the session
    // takes no players, and the game start goes out with the match's players.
    void hostPlays()
    {
        sessionState().acceptingPlayers = false;
        JNMsg::sendGameStart(world());
        world().state = kStateAiming;
    }
    // The network id of the match's player `name`, 0 without one.
    static int32_t idOf(const std::string& name)
    {
        for (const JPtr<JPlayer>& p : JPlayer::getPlayers())
            if (p->getName() == name)
                return p->getNetworkId();
        return 0;
    }
    // Frames (the poll) until `done` holds.
    bool pollUntil(const std::function<bool()>& done)
    {
        return Testing::eventually([&] {
            ++frameClock().frameCount;
            JNMsg::pollNetwork(world());
            return done();
        });
    }

private:
    GUID m_instance{};
    ComPtr<IDirectPlay8Address> m_here;
};

// A joiner whose players the lobby could not show is refused at its hello, with a line naming its
// address and why; none of them holds a place, so a real copy still joins the table of two.
TEST_F(SessionHosted, AJoinerTheLobbyCannotShowIsRefusedAtItsHelloWithALine)
{
    Net::Testing::CErrorLogFile log;
    struct CCase {
        const char* what;
        std::string info;
        std::string why;
    };
    const CCase cases[] = {
        {"one name of 65 characters", peerInfoText({std::string(65, 'x')}), "a player name of 65 bytes, at most 64"},
        {"no information", "", "no player name"},
        {"a list of no names", "\n", "no player name"},
        {"more names than the table's players", peerInfoText({"Bo", "Cy", "Di"}),
         "more player names than the table's 2 players"},
        {"a name with a tab", peerInfoText({"Tab\tbed"}), "a player name with the control character 9"},
    };
    std::vector<std::unique_ptr<CProbe>> ghosts; // they stay till the end
    for (const CCase& c : cases) {
        CProbe& ghost = *ghosts.emplace_back(std::make_unique<CProbe>());
        EXPECT_EQ(join(ghost, c.info), DPNERR_HOSTREJECTEDCONNECTION) << c.what;
        EXPECT_FALSE(log.waitForLine("Connection from 127.0.0.1:", " refused at its hello: " + c.why).empty())
            << c.what << "; the log:\n"
            << testing::PrintToString(log.lines());
    }
    CProbe bert;
    EXPECT_EQ(join(bert, peerInfoText({"Bert"})), S_OK) << "a real copy was kept out";
    EXPECT_TRUE(pollUntil([&] { return playerNames().size() == 2; }));
    EXPECT_EQ(playerNames(), (std::vector<std::string>{"Ann", "Bert"}));
}

// Two machines knock at once for the last place of a table of three (Ann and Al at this computer):
// one holds it from its hello, the other is refused at its hello with a line and reads that it
// could not join, rather than joining and being put out as if the host had gone.
class SessionHostedThree : public SessionHosted {
protected:
    int32_t tablePlayers() const override { return 3; }
};

TEST_F(SessionHostedThree, OfTwoJoinersForTheLastPlaceOneIsRefusedAtItsHello)
{
    Net::Testing::CErrorLogFile log;
    JPlayer::getPlayers().push_back(makeJ<JLocalPlayer>("Al"));
    ASSERT_TRUE(pollUntil([] { return true; })); // the lobby counted
    CProbe bo, cy;
    HRESULT boResult = E_FAIL, cyResult = E_FAIL;
    std::thread other([&] { boResult = join(bo, peerInfoText({"Bo"})); });
    cyResult = join(cy, peerInfoText({"Cy"}));
    other.join();
    EXPECT_EQ(std::min(boResult, cyResult), DPNERR_HOSTREJECTEDCONNECTION) << "both took the last place";
    EXPECT_EQ(std::max(boResult, cyResult), S_OK);
    EXPECT_FALSE(log.waitForLine("Connection from 127.0.0.1:",
                                 " refused at its hello: no place for its players: the lobby holds 3 of 3")
                     .empty())
        << testing::PrintToString(log.lines());
    const std::string joined = boResult == S_OK ? "Bo" : "Cy";
    EXPECT_TRUE(pollUntil([&] { return playerNames().size() == 3; }));
    EXPECT_EQ(playerNames(), (std::vector<std::string>{"Ann", "Al", joined}));
}

// A hello that arrives as the host presses "play": just before, the machine was let in, but the
// game start goes out without its players (its copy leaves on reading it, see the menus' join
// tests) and the host's match goes on with its own; just after, it is refused at its hello with a
// line naming its address. Never does the host's match take a player it did not start with.
struct PlayOrderCase {
    const char* name;
    bool helloFirst;
};

class SessionHostPlays : public SessionHosted, public ::testing::WithParamInterface<PlayOrderCase> {};

TEST_P(SessionHostPlays, AJoinAtTheHostsPlayNeverEntersItsMatch)
{
    Net::Testing::CErrorLogFile log;
    CProbe bert;
    bert.keepBuffers = 16;
    Net::Testing::Found session;
    ASSERT_TRUE(find(bert, peerInfoText({"Bert"}), session));
    const auto start = std::chrono::steady_clock::now();
    auto secondsSince = [](auto from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    if (GetParam().helloFirst) {
        // Welcomed; the host's main thread has not polled since.
        ASSERT_EQ(bert.connect(kPoolApplicationGuid, session, 0), S_OK);
        hostPlays();
        // Bert's copy reads a game start that names none of its players.
        DPNID self = 0;
        for (const Net::Testing::Event& e : bert.events())
            if (e.id == DPN_MSGID_CONNECT_COMPLETE && e.result == S_OK)
                self = e.player;
        ASSERT_TRUE(Testing::eventually([&] { return !bert.kept().empty(); })) << "no game start reached Bert";
        std::printf("the joiner had the game start without its player %.3f s after its hello\n", secondsSince(start));
        const std::vector<uint8_t> payload = bert.kept().front().copy;
        ASSERT_FALSE(payload.empty());
        ASSERT_EQ(payload[0], uint8_t(NetMsgType::GameStart));
        const CNetDecoded gameStart = decodeBody(NetMsgType::GameStart, std::span<const uint8_t>(payload).subspan(1),
                                                 CNetDecodeLimits{});
        ASSERT_TRUE(gameStart.body);
        for (const CGameStartBody::Player& p : std::get<CGameStartBody>(*gameStart.body).players)
            EXPECT_NE(p.netId, self) << p.name;
        // The host's line names the machine by its address, as the peer layer's lines do.
        const std::string machine = "log A machine (player " + std::to_string(self) + " at 127.0.0.1:";
        EXPECT_TRUE(pollUntil([&] {
            return std::ranges::any_of(said(), [&](const std::string& line) {
                return line.rfind(machine, 0) == 0 &&
                       line.find(") joined as the match began: its players do not play in it") != std::string::npos;
            });
        })) << testing::PrintToString(said());
    } else {
        hostPlays();
        EXPECT_EQ(bert.connect(kPoolApplicationGuid, session, 0), DPNERR_HOSTREJECTEDCONNECTION);
        std::printf("the joiner was refused %.3f s after its hello\n", secondsSince(start));
        EXPECT_FALSE(
            log.waitForLine("Connection from 127.0.0.1:", " refused at its hello: the host takes no players now")
                .empty())
            << testing::PrintToString(log.lines());
        pollUntil([] { return true; });
    }
    // The host's match: its own player, in its state.
    EXPECT_EQ(playerNames(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_FALSE(sessionState().acceptingPlayers);
}

INSTANTIATE_TEST_SUITE_P(Orders, SessionHostPlays,
                         ::testing::Values(PlayOrderCase{"HelloJustBeforePlay", true},
                                           PlayOrderCase{"HelloJustAfterPlay", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Seven strangers, each naming one valid player, fill a nine-ball session (eight with the host's
// player): a real copy from another address is refused with a line naming its address. The host
// removes one stranger's row: that machine is put out with a line (its copy reads that the host
// ended its session), its place is free, a stranger that knocks again from the removed machine's
// address is refused at its hello, and the real copy joins.
class SessionHostedNineBall : public SessionHosted {
protected:
    int32_t tablePlayers() const override { return 8; }
};

TEST_F(SessionHostedNineBall, ASessionFullOfStrangersIsClearedByRemovingAStrangersRow)
{
    Net::Testing::CErrorLogFile log;
    std::vector<std::unique_ptr<CProbe>> strangers;
    for (int i = 1; i <= 7; ++i) {
        strangers.push_back(std::make_unique<CProbe>());
        ASSERT_EQ(join(*strangers.back(), peerInfoText({"Stranger " + std::to_string(i)})), S_OK) << i;
    }
    ASSERT_TRUE(pollUntil([&] { return playerNames().size() == 8; }));

    CProbe real;
    Net::Testing::Found session;
    ASSERT_TRUE(find(real, peerInfoText({"Bert"}), session));
    session.device = Net::CAddress::makeTcp(Net::Endpoint{Net::ipOf(127, 0, 11, 1), 0});
    auto start = std::chrono::steady_clock::now();
    auto secondsSince = [](auto from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    EXPECT_EQ(real.connect(kPoolApplicationGuid, session, 0), DPNERR_SESSIONFULL);
    std::printf("the real copy was refused %.3f s after its hello\n", secondsSince(start));
    EXPECT_FALSE(
        log.waitForLine("Connection from 127.0.11.1:", " refused at its hello: the session is full (8 players)").empty())
        << testing::PrintToString(log.lines());

    // "Remove" on the third stranger's row.
    const int32_t third = idOf("Stranger 3");
    ASSERT_GT(third, 0);
    const std::vector<std::string> names = playerNames();
    const auto row = size_t(std::ranges::find(names, "Stranger 3") - names.begin());
    start = std::chrono::steady_clock::now();
    JNMsg::removeLobbyPlayer(world(), row);
    EXPECT_FALSE(log.waitForLine("(player " + std::to_string(third) + ") ended: ",
                                 "put out by the host: the host removed its last player from the match")
                     .empty())
        << testing::PrintToString(log.lines());
    ASSERT_TRUE(strangers[2]->waitForEvent(DPN_MSGID_TERMINATE_SESSION, Testing::kHungWaitLimit));
    std::printf("the removed stranger was told %.3f s after the host's remove\n", secondsSince(start));
    for (const Net::Testing::Event& e : strangers[2]->events()) {
        if (e.id == DPN_MSGID_TERMINATE_SESSION) {
            EXPECT_EQ(e.result, DPNERR_HOSTTERMINATEDSESSION);
        }
    }
    for (size_t i = 0; i < strangers.size(); ++i) {
        if (i != 2) {
            EXPECT_FALSE(strangers[i]->waitForEvent(DPN_MSGID_TERMINATE_SESSION, std::chrono::milliseconds(0))) << i;
        }
    }
    // The removed machine knocks again at once: refused at its hello, its place stays free.
    CProbe again;
    EXPECT_EQ(join(again, peerInfoText({"Stranger 3"})), DPNERR_NOTALLOWED);
    EXPECT_FALSE(log.waitForLine("Connection from 127.0.0.1:",
                                 " refused at its hello: the host put a player of its address out of this session")
                     .empty())
        << testing::PrintToString(log.lines());

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(real.connect(kPoolApplicationGuid, session, 0), S_OK) << testing::PrintToString(log.lines());
    EXPECT_TRUE(pollUntil([&] { return idOf("Bert") > 0; }));
    std::printf("the real copy joined %.3f s after its hello, once a row was removed\n", secondsSince(start));
    EXPECT_EQ(playerNames().size(), 8u);
    EXPECT_EQ(idOf("Stranger 3"), 0);
}

// The judge struck, sent a simulation sync far ahead of this computer's physics and 400 hit
// records behind it (the queue full, the judge's network thread waiting for a place), then broke
// off its connection: its leave shows all the same, within a second or so.
TEST_F(SessionHosted, AJudgeWhoLeavesBehindAFullQueueIsSeenGone)
{
    Net::Testing::CErrorLogFile log;
    CProbe bert;
    ASSERT_EQ(join(bert, peerInfoText({"Bert"})), S_OK);
    ASSERT_TRUE(pollUntil([&] { return playerNames().size() == 2; }));
    const int32_t bertId = JPlayer::getPlayers()[1]->getNetworkId();
    ASSERT_GT(bertId, 0);
    // Bert's turn in a running match: he strikes and judges the shot.
    JPlayer::setCurrentIndex(1);
    match.rack();
    world().shot.cueBall = JBall::find(0);
    world().shot.strength = 0.3f;
    world().striker = false;
    world().state = kStateRemoteTurn;
    sessionState().acceptingPlayers = false;
    netSessionView().matchStarted = true;
    netSessionView().judgeId = bertId;
    auto send = [&](const std::vector<uint8_t>& payload) {
        DPN_BUFFER_DESC buffer{DWORD(payload.size()), const_cast<BYTE*>(payload.data())};
        DPNHANDLE handle = 0;
        bert.peer()->SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle,
                            DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
    };
    send(encodePayload(CStrikeBody{5}));
    send(encodePayload(CSimSyncBody{100000, {}}));
    ASSERT_TRUE(Testing::eventually([&] {
        frameClock().advance(kStrikeDelayMs);
        JNMsg::queueProcess();
        return world().state == kStateShotRunning;
    })) << "the strike was not taken";
    for (int i = 0; i < 400; ++i)
        send(encodePayload(CHitParamsBody{}));
    ASSERT_TRUE(Testing::eventually([] { return JNMsg::queueSync()->waiting() == 1; }))
        << "the judge's network thread does not wait for a place";

    effects.clear();
    const auto start = std::chrono::steady_clock::now();
    bert.peer()->Close(DPNCLOSE_IMMEDIATE);
    const bool seen = Testing::eventually([&] {
        frameClock().advance(16);
        JNMsg::queueProcess();
        return world().state == kStateWaiting;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(seen) << "the judge's leave was not seen";
    std::printf("the judge's leave was seen %.2f s after it broke off its connection\n", seconds);
    EXPECT_EQ(said(), std::vector<std::string>{"message net_left Bert"});
    EXPECT_EQ(log.lineWith("Connection from"), "") << "a player who leaves is the game's to tell";
    EXPECT_TRUE(Testing::eventually([] {
        ++frameClock().frameCount;
        JNMsg::queueProcess();
        return JNMsg::queueSync()->freePlaces() == kIncomingQueuePlaces;
    }));
}

} // namespace
} // namespace Tk3D

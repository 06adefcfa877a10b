// Two runs of this program play one network match over 127.0.0.1, each on a world of its own
// driven through the multiplayer and player pages' handlers: the host hosts from its host page
// and starts the match with the joiner's players and a computer player; the joiner finds the
// session, joins it, plays, and quits. game/menus/tests/net-peer-demo.sh starts both runs with
//   TK_NET_PEER_ROLE   "host" or "join" (without it both tests are skipped),
//   TK_NET_PEER_FOLDER the run's own folder, where it writes "trace.txt" line by line,
//   TK_NET_PEER_OTHER  the other run's folder, whose trace the joiner waits on (the hosted
//                      session before its search, the host's last shot before it quits),
// and compares the two traces. Every wait is bounded; a run that fails exits non-zero.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/frame/EngineFrame.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/PlayerPages_win.h"
#include "game/menus/tests/PeerWorldFixture_win.h"
#include "game/net/SessionData.h"
#include "game/net/Session_win.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/world/WorldEffects_win.h"
#include "platform/dplay8/DirectPlay8_win.h"

namespace Tk3D::Testing {
namespace {

namespace fs = std::filesystem;

// Shots after which the demonstration gives up when the two sides have not both struck.
constexpr int kPeerShotLimit = 10;

std::string peerVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Lines written through at once, for the script and the other run.
class CPeerTrace {
public:
    void open(const fs::path& file) { m_out.open(file, std::ios::app); }
    void line(const std::string& text)
    {
        m_out << text << '\n';
        m_out.flush();
    }

private:
    std::ofstream m_out;
};

// The device's effects, with every commentary message and every state the world enters (the
// world tells its effects after each change of state) also written to the trace.
class CTracingEffects final : public CDeviceWorldEffects {
public:
    explicit CTracingEffects(CPeerTrace& trace) : m_trace(trace) {}
    void showMessage(const std::string& key, const std::vector<std::string>& arguments) override
    {
        std::string text = "message " + key;
        for (const std::string& argument : arguments)
            text += " " + argument;
        m_trace.line(text);
        CDeviceWorldEffects::showMessage(key, arguments);
    }
    void setSaveGameEnabled(bool enabled) override
    {
        traceState();
        CDeviceWorldEffects::setSaveGameEnabled(enabled);
    }
    // A state of `world` other than the one traced last, with the current player index.
    void traceState()
    {
        if (!world)
            return;
        const int32_t state = world->state;
        if (state == m_tracedState)
            return;
        m_tracedState = state;
        const int32_t index = JPlayer::getPlayers().empty() ? -1 : int32_t(JPlayer::getCurrentIndex());
        m_trace.line("state " + std::to_string(state) + " index " + std::to_string(index));
    }

    const JWorld* world = nullptr;

private:
    CPeerTrace& m_trace;
    int32_t m_tracedState = -1;
};

class NetPeerDemo : public CPeerWorldFixture {
protected:
    void SetUp() override
    {
        role = peerVariable("TK_NET_PEER_ROLE");
        if (role.empty())
            GTEST_SKIP() << "one run of net-peer-demo.sh";
        folder = peerVariable("TK_NET_PEER_FOLDER");
        other = peerVariable("TK_NET_PEER_OTHER");
        ASSERT_FALSE(folder.empty());
        trace.open(folder / "trace.txt");
        CPeerWorldFixture::SetUp();
    }
    void TearDown() override
    {
        if (role.empty())
            return;
        effects.world = nullptr;
        CPeerWorldFixture::TearDown();
    }
    void onWorldStarted() override
    {
        effects.world = &world();
        world().setEffects(&effects);
    }
    void frame() override
    {
        CPeerWorldFixture::frame();
        effects.traceState();
    }

    // The shots of the match until each side has struck once and the last shot has ended: a
    // computer player strikes by itself at the host, the joiner strikes its players' turns from
    // here. After every shot both sides trace the balls as the shot left them (before the next
    // turn's own actions, which may lift a cue ball in hand at one side only). Both sides see the
    // same shots, so both stop after the same one.
    void playShots()
    {
        int struckHere = 0, struckThere = 0, shots = 0;
        bool running = false;
        world().onShotEnd = [this] { endBalls = ballStatesText(); };
        const ULONGLONG giveUpAt = GetTickCount64() + 3 * kPeerWaitMs;
        for (;;) {
            const int32_t s = world().state;
            if (!running && struckHere > 0 && struckThere > 0)
                break;
            ASSERT_LT(shots, kPeerShotLimit) << "the two sides did not both strike";
            ASSERT_LT(GetTickCount64(), giveUpAt) << "the shots did not end; state " << s;
            if (!running && role == "join" && s == kStateAiming)
                ASSERT_TRUE(strikeHere());
            else
                frame();
            if (world().state == kStateShotRunning && !running) {
                running = true;
                ++(world().striker ? struckHere : struckThere);
                trace.line(std::string("strike ") + (world().striker ? "here" : "there"));
            } else if (world().state != kStateShotRunning && running) {
                running = false;
                ++shots;
                trace.line("shot " + std::to_string(shots) + (endBalls.empty() ? ballStatesText() : endBalls));
                endBalls.clear();
            }
        }
        trace.line("shots done");
    }

    // The balls as the last shot left them ("" once traced).
    std::string endBalls;

    // The joiner's player strikes toward the lowest ball in play, at half strength.
    bool strikeHere()
    {
        JBall* cue = world().shot.cueBall.get();
        if (!cue || !isBallInPlay(*cue))
            return false;
        JBall* target = nullptr;
        for (const auto& [id, ball] : JIDClass<JBall>::registry())
            if (ball.get() != cue && isBallInPlay(*ball)) {
                target = ball.get();
                break;
            }
        if (!target)
            return false;
        const CVector3f from = cue->getPosition(), to = target->getPosition();
        world().shot.yaw = std::atan2(to.x - from.x, to.z - from.z);
        world().shot.pitch = 0;
        world().shot.spinX = 0;
        world().shot.spinY = 0;
        world().shot.strength = 0.5f;
        return world().strikeAndSend();
    }

    // Whether the other run's trace holds `line`, or a line starting with `prefix`.
    bool otherTraced(const std::string& line) const
    {
        return otherTracedLine([&](const std::string& text) { return text == line; });
    }
    bool otherTracedPrefix(const std::string& prefix) const
    {
        return otherTracedLine([&](const std::string& text) { return text.starts_with(prefix); });
    }
    bool otherTracedLine(const std::function<bool(const std::string&)>& matches) const
    {
        std::ifstream in(other / "trace.txt");
        for (std::string text; std::getline(in, text);) {
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            if (matches(text))
                return true;
        }
        return false;
    }

    std::string role;
    fs::path folder, other;
    CPeerTrace trace;
    CTracingEffects effects{trace};
};

TEST_F(NetPeerDemo, Host)
{
    if (role != "host")
        GTEST_SKIP();
    ASSERT_NO_FATAL_FAILURE(startPeerWorld());
    JWorld& w = world();
    CSessionState& session = sessionState();

    goPage("page_multiplayer_set");
    goPage("page_multiplayer_host");
    trace.line("page " + peerCurrentPage("startmenu"));
    ASSERT_TRUE(w.peer);
    ASSERT_TRUE(w.pendingGame);
    trace.line("session " + sessionNameText(session.sessionNameInput->text->getValue(),
                                            getText("gname_" + w.pendingGame->getName())));
    // On to the match's settings and players: the session stays.
    goPage("common_game_settings");
    frame();
    goPage("common_game_players");
    for (int i = 0; i < 5; ++i)
        frame();
    ASSERT_TRUE(w.peer) << "the session ended when the host went on to its player page";

    const auto remotePlayers = [] {
        return std::count_if(JPlayer::getPlayers().begin(), JPlayer::getPlayers().end(),
                             [](const JPtr<JPlayer>& p) { return p->isRemote(); });
    };
    ASSERT_TRUE(framesUntil([&] { return remotePlayers() == 2; })) << "the joiner's players never arrived";
    CPlayerPageControls& page = *w.playerPage;
    for (size_t i = 0; i < JPlayer::getPlayers().size(); ++i)
        trace.line("match " + page.matchTable->cellText(int32_t(i), 0) + " / " +
                   page.matchTable->cellText(int32_t(i), 1));

    // A computer player, then play. The order is drawn from the game's generator, and nine-ball's
    // first rack is broken by the second player: a seed is chosen whose order puts a joiner's
    // player second and the computer player third, so that the joiner breaks and a turn that
    // passes reaches this side.
    selectRow(page.computerTable, 0);
    click("common_game_players", "add");
    ASSERT_EQ(JPlayer::getPlayers().size(), 3u);
    uint32_t seed = 1;
    for (; seed < 1000; ++seed) {
        JPlayer::PlayerList order = JPlayer::getPlayers();
        seedRandom(seed);
        randomShuffle(order.begin(), order.end());
        if (order[1]->isRemote() && !order[2]->isRemote())
            break;
    }
    seedRandom(seed);
    click("common_game_players", "play");
    std::string order;
    for (const JPtr<JPlayer>& player : JPlayer::getPlayers())
        order += " " + player->getName();
    trace.line("started index " + std::to_string(JPlayer::getCurrentIndex()) + " players" + order);
    ASSERT_EQ(w.state, kStateRemoteTurn);
    ASSERT_FALSE(session.acceptingPlayers);

    ASSERT_NO_FATAL_FAILURE(playShots());

    // The joiner quits: one "net_left" per player of its machine, the waiting state and the
    // in-game menu without "resumegame". Until the leave arrives only the network is polled, so
    // that a computer player in turn here does not strike meanwhile.
    const ULONGLONG giveUpAt = GetTickCount64() + kPeerWaitMs;
    while (w.state != kStateWaiting && GetTickCount64() < giveUpAt) {
        JNMsg::pollNetwork(w);
        Sleep(5);
    }
    ASSERT_EQ(w.state, kStateWaiting) << "the joiner's leave never arrived";
    for (int i = 0; i < 10; ++i)
        frame();
    trace.line(std::string("menu ") + (pageVisible("page_ingame_menu") ? "page_ingame_menu" : "none") + " resumegame " +
               (w.resumeButton && w.resumeButton->isEnabled() ? "enabled" : "disabled"));
    trace.line("host done");
}

TEST_F(NetPeerDemo, Join)
{
    if (role != "join")
        GTEST_SKIP();
    ASSERT_NO_FATAL_FAILURE(startPeerWorld());
    JWorld& w = world();
    CSessionState& session = sessionState();

    // Two profiles of this machine, both put in the match on the join page.
    for (const char* name : {"Ann", "Bert"})
        makeJ<JLocalPlayer>(name)->storeProfile();
    // The search starts once the host hosts, so that its first round can find the session.
    ASSERT_TRUE(framesUntil([&] { return otherTracedPrefix("session "); })) << "the host never hosted";
    goPage("page_multiplayer_set");
    goPage("page_multiplayer_join");
    trace.line("page " + peerCurrentPage("startmenu"));
    CPlayerPageControls& page = *w.playerPage;
    for (int i = 0; i < 2; ++i) {
        selectRow(page.profileTable, 0);
        click("page_multiplayer_join", "add");
    }
    ASSERT_EQ(JPlayer::getPlayers().size(), 2u);

    ASSERT_TRUE(framesUntil([&] { return session.sessionTable->rowCount() > 0; })) << "no session was listed";
    trace.line("listed " + session.sessionTable->cellText(0, 0) + " round " + std::to_string(session.enumRound));
    trace.line(std::string("play ") + (page.playButton->isEnabled() ? "enabled" : "disabled"));
    selectRow(session.sessionTable, 0);
    trace.line(std::string("selected play ") + (page.playButton->isEnabled() ? "enabled" : "disabled"));

    click("page_multiplayer_join", "play");
    trace.line(std::string("popup_net_wait ") + (pageVisible("popup_net_wait") ? "shown" : "hidden"));
    ASSERT_TRUE(framesUntil([&] { return w.state == kStateAiming; })) << "the match never started here";
    trace.line(std::string("after start popup_net_wait ") + (pageVisible("popup_net_wait") ? "shown" : "hidden"));

    ASSERT_NO_FATAL_FAILURE(playShots());

    // The host has seen the same shots; then this machine quits its match.
    ASSERT_TRUE(framesUntil([&] { return otherTraced("shots done"); })) << "the host never ended its shots";
    w.returnToStartMenu();
    trace.line(std::string("quit ") + (w.peer ? "still in session" : "no session"));
}

} // namespace
} // namespace Tk3D::Testing

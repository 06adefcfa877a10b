// The messages against the game: the send modes and senders, what each received message does,
// the hostile payloads dropped with the world unchanged, the buffers given back, and the process's
// queue between the network's threads and the frames.
#include "game/net/NetMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "game/net/NetMsgRules.h"
#include "game/net/StdQueueSync.h"
#include "game/net/tests/NetMsgFixture.h"

using namespace Tk3D;

namespace {

// Plays one computer of a network match from both sides: payloads go in through received() and
// apply(), and what the senders hand over is read back from a fake peer. The same payload can be
// applied, held or dropped depending on the world's state, on which computer judges the shot and
// on the physics step, so the tests set these first. apply() returns true once a message is
// finished with, even when it was dropped, and false when it must be offered again. Messages in
// the queue keep their order, so a held one also holds those behind it. The frame clock, the
// random sequence, strikeDueTime and shotNumber are shared state, which makes the order of
// statements matter.
class NetMsg : public Testing::CNetMsgFixture {};

// ---- Sending ---------------------------------------------------------------------------------

TEST_F(NetMsg, SendModesCarryTheirFlagsAndTimeOuts)
{
    struct Mode {
        NetSendMode mode;
        uint32_t flags, timeout;
    };
    // The Frequent time-out follows from the second argument of netSendFlags: 48 is three times
    // the 16 passed in the loop.
    const Mode kModes[] = {{NetSendMode::Guaranteed, 0x128, 0},
                           {NetSendMode::Frequent, 0x20, 48},
                           {NetSendMode::Action, 0x28, 0},
                           {NetSendMode::Simulation, 0x170, 200}};
    for (const Mode& mode : kModes) {
        const CNetSendFlags send = netSendFlags(mode.mode, 16);
        EXPECT_EQ(send.flags, mode.flags);
        EXPECT_EQ(send.timeoutMs, mode.timeout);
    }
    // A multiple of -1 converted to unsigned would be a huge time-out, so a negative frame time
    // has to give 0.
    EXPECT_EQ(netSendFlags(NetSendMode::Frequent, -1).timeoutMs, 0u) << "outside a frame";
}

TEST_F(NetMsg, SendersAreSilentWithoutAPeerAndTheJudgingOnesOnAnotherComputer)
{
    JBall& ball = placeBall(2, 0, 0);
    JBallClass& ballClass = *ball.ballClass();
    // sendStrike stays out of this list: it leaves world().striker true, and the first half needs
    // it false.
    const auto sendAll = [&] {
        JNMsg::sendGameStart(world());
        JNMsg::sendSync(world(), true);
        JNMsg::sendUpdateHitParams(world(), true);
        JNMsg::sendUpdateBall(world(), ball, false);
        JNMsg::sendSpecialAction(world(), "declarePushOut", false);
        JNMsg::sendBallPocketEvent(world(), ball, nullptr);
        JNMsg::sendBallLineEvent(world(), ballClass, BallLine::Rail);
        JNMsg::sendBallTouchEvent(world(), ballClass, ballClass);
        JNMsg::sendSimSync(world());
    };
    world().striker = false;
    sendAll();
    // Four of the nine calls get through, in call order: game start (0), hit parameters (3), ball
    // update (4) and special action (5). The turn's sync, the three ball events and the simulation
    // sync need world().striker.
    EXPECT_EQ(peer->sentTypes(), (std::vector<int>{0, 3, 4, 5})) << "the judging computer's messages stay";

    peer->clear();
    // The fixture holds the peer as well, so its record can still be read after the world has let
    // go of it. With striker set to true, the absent peer is the only thing left to silence the
    // senders.
    world().peer = nullptr;
    world().striker = true;
    // A strike draws its seed from the shared random sequence. A draw made with no session would
    // shift the later random numbers of a game played without a network.
    const uint64_t draws = randomDrawCount();
    sendAll();
    JNMsg::sendStrike(world());
    EXPECT_EQ(randomDrawCount(), draws) << "nothing drawn without a session";
    EXPECT_TRUE(peer->sent().empty());
}

TEST_F(NetMsg, StrikeSeedsTheSequenceWithTheSeedItSends)
{
    seedRandom(77);
    // The first number after seeding with 77 is the one the strike will draw. Seeding with 77
    // again rewinds the sequence, so that sendStrike draws that same number.
    const int32_t expectedSeed = nextRandom();
    seedRandom(77);
    JNMsg::sendStrike(world());
    EXPECT_TRUE(world().striker);
    ASSERT_EQ(peer->sent().size(), 1u);
    const Testing::CFakePeer::CSent sent = peer->sent()[0];
    EXPECT_EQ(sent.flags, 0x128u);
    EXPECT_EQ(decodePayload(sent.payload).body, CNetBody(CStrikeBody{uint32_t(expectedSeed)}));
    // This draw must come before the reseeding below. It has to equal the first number of a
    // sequence started from the sent seed, as that is where the receiving computer starts too.
    const int32_t next = nextRandom();
    seedRandom(uint32_t(expectedSeed));
    EXPECT_EQ(next, nextRandom());
}

TEST_F(NetMsg, SyncSendsEveryBallTheShotAndThenTheTurn)
{
    world().striker = true;
    placeBall(3, 0.2f, 0.1f);
    // Index 1 rather than 0, so that the turn at the end cannot match by a default value.
    JPlayer::setCurrentIndex(1);
    JNMsg::sendSync(world(), true);
    const std::vector<Testing::CFakePeer::CSent> sent = peer->sent();
    const size_t balls = JIDClass<JBall>::registry().size();
    // One update for each registered ball, in play or not, then the hit parameters and the turn.
    ASSERT_EQ(sent.size(), balls + 2);
    size_t index = 0;
    for (const auto& [id, ball] : JIDClass<JBall>::registry()) {
        const auto& payload = sent[index++].payload;
        // The leading 1 is the type byte. A ball out of play needs 5 bytes; one in play adds its
        // transform of sixteen floats, 64 bytes, which makes 69.
        EXPECT_EQ(payload.size(), id == 3 ? 1u + 69u : 1u + 5u) << "ball " << id;
        const CNetDecoded decoded = decodePayload(payload);
        ASSERT_TRUE(decoded.body);
        EXPECT_EQ(std::get<CUpdateBallBody>(*decoded.body).ball, id);
    }
    EXPECT_EQ(sent[balls].payload[0], uint8_t(NetMsgType::UpdateHitParams));
    // The turn goes last, so a receiver working in order has the balls and the shot in place
    // before it ends the shot or changes player.
    EXPECT_EQ(decodePayload(sent[balls + 1].payload).body, CNetBody(CSyncBody{true, 1}));
    for (const auto& message : sent)
        EXPECT_EQ(message.flags, 0x128u);
}

TEST_F(NetMsg, SimulationSyncListsEveryBallWithItsBody)
{
    world().striker = true;
    runningShot();
    const float v[3] = {10, 0, -5};
    NewtonBodySetVelocity(JBall::find(1)->body, v);
    JNMsg::sendSimSync(world());
    ASSERT_EQ(peer->sent().size(), 1u);
    // These are the flags and the time-out of the Simulation mode. A simulation sync loses its use
    // quickly, because the receiver drops one whose step has passed.
    EXPECT_EQ(peer->sent()[0].flags, 0x170u);
    EXPECT_EQ(peer->sent()[0].timeoutMs, 200u);
    const CNetDecoded decoded = decodePayload(peer->sent()[0].payload);
    ASSERT_TRUE(decoded.body);
    const auto& sync = std::get<CSimSyncBody>(*decoded.body);
    // runningShot() leaves the physics at step 10; the tests of received syncs count from the same
    // number.
    EXPECT_EQ(sync.step, 10);
    ASSERT_EQ(sync.balls.size(), JIDClass<JBall>::registry().size());
    // The list has an entry for each registered ball, and here the position equals the id. Ball 2
    // is out of play and still listed, which lets the receiver take a ball off the table.
    EXPECT_TRUE(sync.balls[1].inPlay);
    EXPECT_EQ(sync.balls[1].velocity, (std::array<float, 3>{10, 0, -5}));
    EXPECT_FALSE(sync.balls[2].inPlay);
}

// ---- Applying ----------------------------------------------------------------------------------

TEST_F(NetMsg, StrikeWaitsFourHundredMillisecondsThenStrikesWithTheSeed)
{
    placeBall(0, 0, 0.3f);
    world().shot.cueBall = JBall::find(0);
    world().shot.strength = 0.3f;
    bertAims();
    frameClock().time = 5000;
    const JPtr<JNMsg> strike = received(encodePayload(CStrikeBody{1234}));
    // The first apply() only sets the due time, 5000 + 400 = 5400, and asks to be offered again.
    // Later calls must leave that time alone: if each call moved it on, the strike would never
    // fall due.
    EXPECT_FALSE(strike->apply());
    EXPECT_EQ(strikeDueTime, 5400);
    frameClock().time = 5399;
    EXPECT_FALSE(strike->apply());
    EXPECT_NE(world().state, kStateShotRunning);
    frameClock().time = 5400;
    EXPECT_TRUE(strike->apply());
    // -1 means that no strike is waiting. Left at 5400, the value would make the next strike look
    // overdue and skip its delay.
    EXPECT_EQ(strikeDueTime, -1);
    EXPECT_FALSE(world().striker);
    EXPECT_EQ(world().state, kStateShotRunning);
    // Seeded with the sent seed before the strike drew its numbers: its own and the running
    // state's marker pulse.
    const int32_t next = nextRandom();
    seedRandom(1234);
    nextRandom();
    nextRandom();
    EXPECT_EQ(next, nextRandom());
}

TEST_F(NetMsg, SimulationSyncAppliesAtItsStepOnly)
{
    runningShot();
    const CSimSyncBody atStep{10, {{0, true, {}, {}, {}}}};
    // Builds a sync for ball 0 from its present matrix with x moved by 5, so a sync that is
    // wrongly applied is bound to change the digest.
    const auto at = [&](int32_t step) {
        CSimSyncBody body = atStep;
        body.step = step;
        NewtonBodyGetMatrix(JBall::find(0)->body, body.balls[0].matrix.data());
        body.balls[0].matrix[12] += 5; // far from here: applied when taken
        return body;
    };
    const std::string before = digest();
    // With the physics at step 10, step 11 is still to come and is held, step 9 can no longer be
    // met and is finished with, and step 10 is applied.
    EXPECT_FALSE(apply(at(11))) << "ahead: waits";
    EXPECT_TRUE(apply(at(9))) << "behind: dropped";
    EXPECT_EQ(digest(), before);
    world().state = kStateAiming;
    EXPECT_TRUE(apply(at(10))) << "no shot: dropped";
    // The state is put back before the digest is compared, so the comparison shows only what
    // apply() did. The same body is then accepted, which leaves the state as the sole cause of the
    // earlier drop.
    world().state = kStateShotRunning;
    EXPECT_EQ(digest(), before);
    EXPECT_TRUE(apply(at(10)));
    EXPECT_NE(digest(), before);
    EXPECT_EQ(droppedLines(), 0u) << "stale and idle syncs are normal";
}

TEST_F(NetMsg, SimulationSyncCorrectsOnlyBallsBeyondTheTolerance)
{
    runningShot();
    JBall& ball = *JBall::find(1);
    float here[16];
    NewtonBodyGetMatrix(ball.body, here);
    // The velocity of 3 marks the entry: the ball's own is 0, so reading 3 afterwards shows that
    // the entry was taken.
    const auto entryAt = [&](float dx) {
        CSimSyncBody::Ball entry{1, true, {}, {3, 0, 0}, {0, 1, 0}};
        std::copy(std::begin(here), std::end(here), entry.matrix.begin());
        entry.matrix[12] += dx;
        return entry;
    };
    // Reads ball.body anew at each call. A body pointer kept here would dangle once the ball goes
    // out of play further down.
    const auto velocityX = [&] {
        float v[3];
        NewtonBodyGetVelocity(ball.body, v);
        return v[0];
    };
    EXPECT_TRUE(apply(CSimSyncBody{10, {entryAt(0.009f)}}));
    EXPECT_EQ(velocityX(), 0.0f) << "within 0.01: the receiver's own state stays";
    // 0.009 and 0.011 lie on either side of the tolerance. Both are offsets from the first
    // position, which still holds because the first entry moved nothing.
    EXPECT_TRUE(apply(CSimSyncBody{10, {entryAt(0.011f)}}));
    EXPECT_EQ(velocityX(), 3.0f);
    float now[16];
    NewtonBodyGetMatrix(ball.body, now);
    // Exact equality: the sent matrix replaces the ball's own, with no blending towards it.
    EXPECT_EQ(now[12], here[12] + 0.011f);

    // Out of play on the striker: the body goes; back in play: put back with the striker's motion.
    EXPECT_TRUE(apply(CSimSyncBody{10, {{1, false, {}, {}, {}}}}));
    EXPECT_FALSE(isBallInPlay(ball));
    EXPECT_TRUE(apply(CSimSyncBody{10, {entryAt(0.5f)}}));
    ASSERT_TRUE(isBallInPlay(ball));
    ASSERT_TRUE(ball.body);
    EXPECT_EQ(velocityX(), 3.0f);
}

TEST_F(NetMsg, SyncEndsTheShotOrBeginsATurn)
{
    runningShot();
    const int32_t shot = shotNumber;
    // With the flag true, the sync ends the shot: the shot number goes up by one and the given
    // player becomes current, but the state stays as it was until the second sync.
    EXPECT_TRUE(apply(CSyncBody{true, 1}));
    EXPECT_EQ(shotNumber, shot + 1) << "the rules' end of shot ran";
    EXPECT_EQ(JPlayer::getCurrentIndex(), 1);
    EXPECT_EQ(world().state, kStateShotRunning);
    // With the flag false, the sync begins the turn of the given player and counts no shot. Player
    // 0 is at this computer, so the state becomes aiming and not a remote turn.
    EXPECT_TRUE(apply(CSyncBody{false, 0}));
    EXPECT_EQ(world().state, kStateAiming);
    EXPECT_EQ(JPlayer::getCurrentIndex(), 0);
    EXPECT_EQ(shotNumber, shot + 1);
}

TEST_F(NetMsg, GameStartMakesOwnEntriesLocalAndEveryOtherRemote)
{
    int started = 0;
    world().onNetworkGameStart = [&] { ++started; };
    world().state = kStateStartMenus;
    world().pendingGame = game;
    netMemberJoined(9, false);
    // The id in each entry decides: 3 is this computer, so Ann and Dee become local and both
    // entries of computer 9 remote, the one named Computer included. The order of the entries is
    // kept, since later messages name players by index.
    EXPECT_TRUE(apply(CGameStartBody{{{"Ann", 3}, {"Cyd", 9}, {"Computer", 9}, {"Dee", 3}}}));
    std::vector<std::string> players;
    for (const JPtr<JPlayer>& player : JPlayer::getPlayers())
        players.push_back(player->getTypeName() + " " + player->getName() + " " +
                          std::to_string(player->getNetworkId()));
    EXPECT_EQ(players, (std::vector<std::string>{"ptype_local Ann 3", "ptype_remote Cyd 9", "ptype_remote Computer 9",
                                                 "ptype_local Dee 3"}));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(world().state, kStateWaiting) << "the joiner waits";
}

// The host's match began as this computer joined: its game start names only others. No match
// starts here; the start is refused with a line and the session is left (the world's hook).
TEST_F(NetMsg, AGameStartWithoutThisComputersPlayersLeavesTheSession)
{
    int started = 0, left = 0;
    world().onNetworkGameStart = [&] { ++started; };
    world().onLeftOutOfMatch = [&] { ++left; };
    world().state = kStateStartMenus;
    world().pendingGame = game;
    const JPlayer::PlayerList before = JPlayer::getPlayers();
    // Both entries belong to computer 7 and none to 3. The message still counts as finished with,
    // so it does not stay at the head of the queue.
    EXPECT_TRUE(apply(CGameStartBody{{{"Bert", 7}, {"Computer", 7}}}));
    EXPECT_EQ(droppedLines(), 1u);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(JPlayer::getPlayers(), before);
    EXPECT_EQ(world().state, kStateStartMenus);
    EXPECT_FALSE(netSessionView().matchStarted);
}

TEST_F(NetMsg, HitParametersBallsAndEventsReachTheWorldAndTheRules)
{
    world().initPhysics(false, false); // a match has its table's physics
    world().state = kStateWaiting;     // the judge's sync of a new turn
    // The last three numbers are the ids of the cue ball, the target ball and the target pocket.
    EXPECT_TRUE(apply(CHitParamsBody{1.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0, 2, 5}));
    EXPECT_EQ(world().shot.yaw, 1.5f);
    EXPECT_EQ(world().shot.cueBall.get(), JBall::find(0));
    EXPECT_EQ(world().shot.targetPocket.get(), JPocket::find(5));

    CUpdateBallBody update{4, {true, {}}};
    // Elements 12 to 14 hold the position, so the 0.25 here is what _41 must show afterwards.
    update.record.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, world().ballRadius, 0.5f, 1};
    EXPECT_TRUE(apply(update));
    ASSERT_TRUE(isBallInPlay(*JBall::find(4)));
    EXPECT_EQ(JBall::find(4)->getNode()->getTransform()._41, 0.25f);
    EXPECT_TRUE(apply(CUpdateBallBody{4, {false, {}}}));
    EXPECT_FALSE(isBallInPlay(*JBall::find(4)));

    runningShot();
    recorder.clear();
    EXPECT_TRUE(apply(CBallPocketEventBody{3, 2}));
    // A pocket of -1 is a valid value and reports the ball as off the table; an id no pocket has,
    // such as 40, is refused.
    EXPECT_TRUE(apply(CBallPocketEventBody{4, -1}));
    EXPECT_TRUE(apply(CBallLineEventBody{BallLine::CenterLine, 1}));
    EXPECT_TRUE(apply(CBallLineEventBody{BallLine::Rail, 2}));
    EXPECT_TRUE(apply(CBallTouchEventBody{1, 3}));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"rule pocketed 3 2", "rule off table 4", "rule centerline 1",
                                                      "rule rail 2", "rule touch 1 3"}))
        << "the rules alone: no sound, nothing sent";
}

TEST_F(NetMsg, SpecialActionSelectsAndPerformsAnOfferedAction)
{
    world().specialActions = {"declareSafety", "declarePushOut"};
    bertAims();
    // The name is matched without regard to case. With the flag false the action is only selected:
    // the index moves to 1 and Bert's turn goes on.
    EXPECT_TRUE(apply(CSpecialActionBody{false, "DECLAREPUSHOUT"}));
    EXPECT_EQ(world().specialActionIndex, 1);
    EXPECT_EQ(world().state, kStateRemoteTurn);
    recorder.clear();
    // With the flag true the named action is performed, whatever was selected before: the index
    // goes from 1 back to 0.
    EXPECT_TRUE(apply(CSpecialActionBody{true, "declareSafety"}));
    EXPECT_EQ(world().specialActionIndex, 0);
    EXPECT_EQ(recorder.log.at(0), "message do_action declareSafety");
    EXPECT_EQ(world().state, kStateWaiting) << "another computer waits for the striker's sync";
    EXPECT_TRUE(peer->sent().empty());

    world().striker = true;
    // The action above left the world waiting, so Bert's turn has to be set up again. This time
    // the computer judges, and carrying out the action makes it send the sync it waited for
    // before.
    bertAims();
    EXPECT_TRUE(apply(CSpecialActionBody{true, "declareSafety"}));
    EXPECT_EQ(world().state, kStateRemoteTurn) << "Bert's turn again";
    ASSERT_FALSE(peer->sent().empty());
    EXPECT_EQ(decodePayload(peer->sent().back().payload).body, CNetBody(CSyncBody{false, 1})) << "the striker syncs";
}

// ---- Hostile payloads --------------------------------------------------------------------------

struct AppliedHostileCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    std::string name;
    std::vector<uint8_t> payload;
    std::function<void(JWorld&)> setup; // besides a running shot on a computer that does not judge it
};

std::vector<uint8_t> payloadBytes(std::initializer_list<uint8_t> bytes)
{
    return bytes;
}

// Each case is refused for its content, its sender's role or the moment it arrives.
// UnknownSimSyncBall puts the valid ball 0 before the unknown ball 100: the whole body has to be
// checked before any of it is applied, or ball 0 would already have changed. SyncIndexPastTheList
// uses 2 because two players have the indices 0 and 1.
const std::vector<AppliedHostileCase>& hostileCases()
{
    // A sync for a later step normally waits, but SimSyncTooFarAhead lies one step beyond the
    // permitted lead and must be dropped. Held, it would block the messages behind it for a step
    // that may never come.
    static const std::vector<AppliedHostileCase> cases = {
        {"ShortHitParameters", payloadBytes({3, 0, 0, 0x80, 0x3f}), {}},
        {"UnterminatedActionName", payloadBytes({5, 1, 'd', 'e'}), {}},
        {"UnknownBallUpdate", encodePayload(CUpdateBallBody{99, {false, {}}}), {}},
        {"UnknownCueBall", encodePayload(CHitParamsBody{0, 0, 0, 0, 0.5f, 98, -1, -1}), {}},
        {"CueBallNone", encodePayload(CHitParamsBody{0, 0, 0, 0, 0.5f, -1, -1, -1}), {}},
        {"UnknownTargetPocket", encodePayload(CHitParamsBody{0, 0, 0, 0, 0.5f, 0, -1, 40}), {}},
        {"UnknownPocketedBall", encodePayload(CBallPocketEventBody{99, 2}), {}},
        {"UnknownPocket", encodePayload(CBallPocketEventBody{3, 40}), {}},
        {"UnknownLineClass", encodePayload(CBallLineEventBody{BallLine::Rail, 99}), {}},
        {"UnknownTouchClass", encodePayload(CBallTouchEventBody{1, 99}), {}},
        {"UnknownSimSyncBall", encodePayload(CSimSyncBody{10, {{0, false, {}, {}, {}}, {100, false, {}, {}, {}}}}), {}},
        {"NonFiniteYaw",
         [] {
             auto p = encodePayload(CHitParamsBody{0, 0, 0, 0, 0.5f, 0, -1, -1});
             // Bytes 1 to 4, after the type byte, are the yaw in little-endian order: 00 00 c0 7f
             // reads as 0x7fc00000.
             p[1] = 0, p[2] = 0, p[3] = 0xc0, p[4] = 0x7f; // NaN
             return p;
         }(),
         {}},
        {"NonFiniteSimSyncVelocity",
         [] {
             CSimSyncBody body{10, {{0, true, {}, {}, {}}}};
             body.balls[0].velocity[1] = INFINITY;
             CByteWriter out;
             // encodeBody writes the body alone, so the type byte, 10 for a simulation sync, goes
             // in front by hand.
             out.u8(10);
             encodeBody(out, body);
             return out.take();
         }(),
         {}},
        {"SyncIndexPastTheList", encodePayload(CSyncBody{false, 2}), {}},
        {"ActionNotOffered", encodePayload(CSpecialActionBody{true, "winTheMatch"}), {}},
        {"ActionNotOfferedOnlySelected", encodePayload(CSpecialActionBody{false, "winTheMatch"}), {}},
        {"OversizedPlayerCount", payloadBytes({0, 9, 0, 0, 0, 'a', 0, 1, 0, 0, 0, 'b', 0, 1, 0, 0, 0}), {}},
        {"NameOver255Bytes",
         [] {
             CByteWriter out;
             // Type 0, then a count of one player; the entry is a name of 256 characters, one over
             // the limit, followed by the computer's id.
             out.u8(0).u32(1);
             out.cstring(std::string(256, 'n'));
             out.u32(3);
             return out.take();
         }(),
         [](JWorld&) {}},
        {"SimSyncTooFarAhead", encodePayload(CSimSyncBody{10 + kMaxSimSyncLead + 1, {}}), {}},
        {"SimSyncToTheStriker", encodePayload(CSimSyncBody{10, {{0, false, {}, {}, {}}}}),
         [](JWorld& w) { w.striker = true; }},
        {"EventToTheStriker", encodePayload(CBallPocketEventBody{3, 2}), [](JWorld& w) { w.striker = true; }},
        {"SyncToTheStriker", encodePayload(CSyncBody{true, 0}), [](JWorld& w) { w.striker = true; }},
        {"EventOutsideAShot", encodePayload(CBallTouchEventBody{1, 2}), [](JWorld& w) { w.state = kStateAiming; }},
        {"ShotEndOutsideAShot", encodePayload(CSyncBody{true, 0}), [](JWorld& w) { w.state = kStateAiming; }},
        {"StrikeDuringAShot", encodePayload(CStrikeBody{5}), {}},
        {"StrikeBeforeTheMatch", encodePayload(CStrikeBody{5}),
         [](JWorld& w) {
             // Without this the running shot would already be a reason to refuse the strike, and
             // the empty player list would go untested.
             w.state = kStateAiming;
             JPlayer::getPlayers().clear();
         }},
        {"GameStartToTheHost", encodePayload(CGameStartBody{{{"Eve", 1}}}), [](JWorld& w) { w.sessionHost = true; }},
    };
    return cases;
}

class HostilePayloadApplied : public NetMsg, public testing::WithParamInterface<AppliedHostileCase> {};

TEST_P(HostilePayloadApplied, IsDroppedWithTheWorldUnchanged)
{
    // The common state comes first, so that a case's setup can override it.
    runningShot();
    // The limit that the count of 9 in OversizedPlayerCount exceeds.
    game->maxPlayers = 8;
    world().specialActions = {"declarePushOut"};
    if (GetParam().setup)
        GetParam().setup(world());
    recorder.clear();
    // Taken after the setup, so the setup's own changes do not count as an effect of the message.
    const std::string before = digest();
    const JPtr<JNMsg> message = received(GetParam().payload);
    // These payloads begin with a known type, which is enough to create a message. The content is
    // judged in apply(), against the world as it is then.
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->apply()) << "dropped, never held";
    EXPECT_EQ(digest(), before);
    EXPECT_EQ(droppedLines(), 1u);
    EXPECT_TRUE(peer->sent().empty());
}

INSTANTIATE_TEST_SUITE_P(Refused, HostilePayloadApplied, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<AppliedHostileCase>& info) { return info.param.name; });

// ---- Buffers and the queue ---------------------------------------------------------------------

TEST_F(NetMsg, MessagesGiveTheirBufferBackToThePeerTheyCameFrom)
{
    const std::vector<uint8_t> empty, unknown{11, 0};
    // No message comes of an empty payload or an unknown type, and the handles 5 and 6 are not
    // given back either: the list at the end holds 7 alone.
    EXPECT_FALSE(received(empty, 5));
    EXPECT_FALSE(received(unknown, 6));
    {
        // The buffer goes back when the message is destroyed at the end of this block, through the
        // message's own reference to the peer.
        const JPtr<JNMsg> message = received(encodePayload(CStrikeBody{1}), 7);
        ASSERT_TRUE(message);
        world().peer = nullptr; // the session let its peer go; the message still holds it
        EXPECT_TRUE(peer->returned().empty());
    }
    EXPECT_EQ(peer->returned(), std::vector<uint32_t>{7});
}

TEST_F(NetMsg, QueuedStrikeHoldsTheMessagesBehindItForItsDelay)
{
    JNMsg::createQueue(world(), std::make_unique<CStdQueueSync>(kIncomingQueuePlaces));
    ASSERT_TRUE(JNMsg::hasQueue());
    EXPECT_TRUE(world().networkDrain) << "the drain between sub-steps is installed";
    bertAims();
    placeBall(0, 0, 0.3f);
    world().shot.cueBall = JBall::find(0);
    world().shot.strength = 0.2f;
    frameClock().time = 100;

    EXPECT_TRUE(JNMsg::queuePush(received(encodePayload(CStrikeBody{9}), 1)));
    // Offered now, this sync would be dropped because no shot is running. The strike in front of
    // it keeps it waiting until there is one.
    EXPECT_TRUE(JNMsg::queuePush(received(encodePayload(CSimSyncBody{5, {}}), 2)));
    EXPECT_EQ(JNMsg::queueSync()->freePlaces(), kIncomingQueuePlaces - 2);
    JNMsg::pollMessages(world());
    // 100 + 400 = 500. The strike stays at the head of the queue until then, and the drains at 100
    // and 499 take nothing past it.
    EXPECT_EQ(strikeDueTime, 500);
    EXPECT_TRUE(peer->returned().empty()) << "both wait";
    frameClock().time = 499;
    world().drainNetwork();
    EXPECT_TRUE(peer->returned().empty());
    frameClock().time = 500;
    world().drainNetwork();
    EXPECT_EQ(world().state, kStateShotRunning);
    EXPECT_EQ(peer->returned(), std::vector<uint32_t>{1}) << "the sync waits for its step";
    EXPECT_EQ(JNMsg::queueSync()->freePlaces(), kIncomingQueuePlaces - 1);

    // Leaving: emptying returns every buffer and place.
    JNMsg::queueBeginClosing();
    // A closing queue refuses the message, which is destroyed at once and so returns buffer 3
    // before the sync still queued returns buffer 2. It takes no place, so emptying counts one
    // message.
    EXPECT_FALSE(JNMsg::queuePush(received(encodePayload(CStrikeBody{9}), 3)));
    EXPECT_EQ(JNMsg::queueEmpty(), 1u);
    EXPECT_EQ(peer->returned(), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(JNMsg::queueSync()->freePlaces(), kIncomingQueuePlaces);
    JNMsg::queueReopen();

    // The world's senders are the messages while the queue exists.
    peer->clear();
    world().senders().sendUpdateHitParams(false);
    EXPECT_EQ(peer->sentTypes(), std::vector<int>{3});
    JNMsg::destroyQueue(world());
    EXPECT_FALSE(JNMsg::hasQueue());
    EXPECT_FALSE(world().networkDrain);
}

// The notice that a computer left the session, as the session's handler queues it; its apply is
// journalled.
class CTestLeave final : public JNMsg {
public:
    CTestLeave(int32_t computer, std::vector<std::string>& journal) : m_computer(computer), m_journal(journal) {}
    // Returning true lets the queue discard the notice after this one call.
    bool apply() override
    {
        m_journal.push_back("leave of " + std::to_string(m_computer));
        return true;
    }
    // Ties the notice to the messages to be discarded: those queued from the same computer.
    int32_t sender() const override { return m_computer; }
    // Lets the queue take this message out of turn, past a strike that is still waiting.
    bool isLeave() const override { return true; }

private:
    int32_t m_computer;
    // A reference, so the journal must outlive any use of the message.
    std::vector<std::string>& m_journal;
};

// Bert's computer strikes and leaves while its strike waits out its delay: the leave is taken in
// the next drain; the strike and what followed it go unapplied (a partner who left is no fault: no
// line in the error log), their buffers and places come back, and no strike waits any more.
TEST_F(NetMsg, WhatALeavingComputerSentGoesAndItsStrikeStopsWaiting)
{
    JNMsg::createQueue(world(), std::make_unique<CStdQueueSync>(kIncomingQueuePlaces));
    bertAims();
    placeBall(0, 0, 0.3f);
    world().shot.cueBall = JBall::find(0);
    world().shot.strength = 0.2f;
    frameClock().time = 100;
    recorder.clear();
    std::vector<std::string> journal;

    ASSERT_TRUE(JNMsg::queuePush(received(encodePayload(CStrikeBody{9}), 1)));
    ASSERT_TRUE(JNMsg::queuePush(received(encodePayload(CBallTouchEventBody{1, 2}), 2)));
    JNMsg::pollMessages(world());
    ASSERT_EQ(strikeDueTime, 500);
    ASSERT_TRUE(JNMsg::queuePush(makeJ<CTestLeave>(7, journal)));
    // Long before the strike is due at 500. In plain queue order the leave would wait behind it,
    // and the strike of a computer already gone would be played.
    frameClock().time = 116;
    JNMsg::pollMessages(world());
    EXPECT_EQ(journal, std::vector<std::string>{"leave of 7"});
    // The due time is shared by all strikes, so discarding the message has to clear it as well.
    EXPECT_EQ(strikeDueTime, -1);
    EXPECT_EQ(world().state, kStateRemoteTurn) << "nothing struck";
    EXPECT_EQ(peer->returned(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(JNMsg::queueSync()->freePlaces(), kIncomingQueuePlaces);
    EXPECT_EQ(droppedLines(), 0u);
}

// A payload that is no message leaves a line with its sender when the main thread takes it.
TEST_F(NetMsg, APayloadThatIsNoMessageIsDroppedWithALineNamingItsSender)
{
    const std::vector<uint8_t> unknown{200, 1, 2};
    CNetReceive receive;
    receive.sender = 7;
    recorder.clear();
    // The receive has no data yet and is reported as empty. The second call reports the type and
    // the full size, so its 3 bytes include the type byte.
    EXPECT_TRUE(JNMsg::createUnreadable(receive)->apply());
    receive.data = unknown.data();
    receive.dataSize = uint32_t(unknown.size());
    EXPECT_TRUE(JNMsg::createUnreadable(receive)->apply());
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{
                  "log Network message dropped (empty message from player 7): it carries no type",
                  "log Network message dropped (message of unknown type 200 from player 7): 3 bytes of a type no "
                  "message has"}));
}

TEST_F(NetMsg, TheDrainsOfOneFrameApplyAtMostAFullQueue)
{
    JNMsg::createQueue(world(), std::make_unique<CStdQueueSync>(kIncomingQueuePlaces));
    world().state = kStateWaiting; // simulation syncs go quietly: cheap to count
    const auto fill = [&] {
        for (uint32_t i = 0; i < kIncomingQueuePlaces; ++i)
            ASSERT_TRUE(JNMsg::queuePush(received(encodePayload(CSimSyncBody{1, {}}), i + 1)));
    };
    const auto returned = [&] { return peer->returned().size(); };
    fill();
    JNMsg::pollMessages(world());
    EXPECT_EQ(returned(), kIncomingQueuePlaces);
    fill();
    JNMsg::pollMessages(world());
    // Without a limit for the whole frame, a sender that refills the queue as fast as it is
    // drained could keep the frame from ending. The budget is shared by all drains of a frame, so
    // this one takes nothing from the full queue.
    world().drainNetwork(); // a sub-step's drain in the same frame
    EXPECT_EQ(returned(), kIncomingQueuePlaces) << "the frame's budget is spent";
    // Moving the frame clock on is what renews the budget.
    frameClock().advance(16);
    JNMsg::pollMessages(world());
    EXPECT_EQ(returned(), 2 * kIncomingQueuePlaces);
    EXPECT_EQ(JNMsg::queueSync()->freePlaces(), kIncomingQueuePlaces);
}

} // namespace

// The protocol's rules at the message-apply level: every message type from the computer that may
// send it, in the phase where it may arrive, is taken; from any other computer, in any other phase,
// or carrying what does not fit the game as it stands, it is dropped with one line in the log that
// names its type and its sender, and nothing else changes.
#include "game/net/NetMsgRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "game/net/tests/NetMsgFixture.h"
#include "game/pool/NineBall.h"
#include "game/pool/TargetMaths.h"
#include "game/pool/tests/TestScenes.h"
#include "tests/support/CaseName.h"

using namespace Tk3D;

namespace {

// Computers: Ann's (3, this one), Bert's (7, the host and judge), a third one in the session (9)
// and one outside it (66).
constexpr uint32_t kBert = 7, kThird = 9, kStranger = 66;

enum class Outcome { Taken, Held, Ignored, Refused };

class NetMsgRules : public Testing::CNetMsgFixture {
protected:
    void SetUp() override
    {
        Testing::CNetMsgFixture::SetUp();
        netMemberJoined(int32_t(kThird), false);
        game->minPlayers = 2;
        game->maxPlayers = 4;
        world().pendingGame = game;
        world().specialActions = {"declarePushOut"};
        game->cueBalls = {JBall::find(0)};
    }

public:
    // ---- Phases (the cases set them up) ----------------------------------------------------------
    using CNetMsgFixture::runningShot;
    JWorld& theWorld() { return world(); }
    void bertAimsNow() { bertAims(); }
    void menus() { world().state = kStateStartMenus; }
    void bertAimsWithBallInHand()
    {
        world().initPhysics(false, false); // a match has its table's physics
        placeBall(0, 0.0f, 0.3f);
        world().shot.cueBall = JBall::find(0);
        world().ballInHandMode = 1;
        bertAims();
    }
    // Bert's hand let the cue ball go over the 5: it floats there, and no strike leaves it.
    void bertsBallInHandFloats()
    {
        bertAimsWithBallInHand();
        placeBall(5, 0.0f, 0.3f);
        JBall::find(0)->updateBody({0.0f, 3.2f * world().ballRadius, 0.3f});
    }
    void annAims()
    {
        placeBall(0, 0.0f, 0.3f);
        world().shot.cueBall = JBall::find(0);
        JPlayer::setCurrentIndex(0);
        world().state = kStateAiming;
    }
    void waiting()
    {
        world().initPhysics(false, false); // a match has its table's physics
        world().state = kStateWaiting;
    }
    void shotEnded()
    {
        runningShot();
        netSessionView().shotEndTaken = true;
    }
    void ownShot()
    {
        runningShot();
        JPlayer::setCurrentIndex(0);
        world().strikerIndex = 0;
        world().striker = true;
    }

protected:
    // Applies the payload from `sender`; checks the outcome, the log and, for a refusal, that the
    // world is unchanged.
    void expectOutcome(const std::vector<uint8_t>& payload, uint32_t sender, Outcome expected)
    {
        recorder.clear();
        const std::string before = digest();
        const JPtr<JNMsg> message = received(payload, 1, sender);
        ASSERT_TRUE(message);
        const bool done = message->apply();
        EXPECT_EQ(done, expected != Outcome::Held);
        if (expected == Outcome::Refused) {
            EXPECT_EQ(digest(), before);
            ASSERT_EQ(droppedLines(), 1u);
            const std::string& line = *std::ranges::find_if(recorder.log, [](const std::string& l) {
                return l.rfind("log Network message dropped", 0) == 0;
            });
            const std::string expectedStart = std::string("log Network message dropped (") +
                                              netMsgName(NetMsgType(payload[0])) + " from player " +
                                              std::to_string(sender) + "): ";
            EXPECT_EQ(line.rfind(expectedStart, 0), 0u) << line;
        } else {
            EXPECT_EQ(droppedLines(), 0u);
        }
        if (expected == Outcome::Ignored) {
            EXPECT_EQ(digest(), before);
        }
    }
};

struct RuleCase {
    std::string name;
    std::function<void(NetMsgRules&)> phase;
    uint32_t sender;
    CNetBody body;
    Outcome outcome;
};

// A world set-up as a case's phase.
#define TK_PHASE(call) [](NetMsgRules& f) { f.call; }

const CGameStartBody kAnnAndBert{{{"Ann", 3}, {"Bert", 7}}};
const CHitParamsBody kAimAtBall0{0.5f, 0.1f, 0, 0, 0.3f, 0, -1, -1};
CUpdateBallBody ballAt(int32_t id, bool inPlay)
{
    CUpdateBallBody body{id, {inPlay, {}}};
    body.record.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0.028575f, 0.2f, 1};
    return body;
}

// A simulation sync of the running shot (runningShot: balls 0 and 1 at rest, physics units), ball
// 0 a centimetre on and rolling, then changed by `change`.
CSimSyncBody runningSync(const std::function<void(CSimSyncBody::Ball&)>& change = {})
{
    const float R = 2.8575f;
    CSimSyncBody sync{10, {{0, true, {}, {0, 0, 300}, {100, 0, 0}}, {1, true, {}, {}, {}}}};
    sync.balls[0].matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, R, 31, 1};
    sync.balls[1].matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, R, -20, 1};
    if (change)
        change(sync.balls[0]);
    return sync;
}
void moveTo(CSimSyncBody::Ball& ball, float x, float y, float z)
{
    ball.matrix[12] = x;
    ball.matrix[13] = y;
    ball.matrix[14] = z;
}
// A ball update (scene units) of ball `id`, changed by `change`.
CUpdateBallBody placed(int32_t id, const std::function<void(std::array<float, 16>&)>& change)
{
    CUpdateBallBody body = ballAt(id, true);
    change(body.record.transform);
    return body;
}

const std::vector<RuleCase>& ruleCases()
{
    using enum Outcome;
    static const std::vector<RuleCase> cases = {
        // Game start: from the host, to a joined computer in its menus, once, with players of the
        // session within the game type's limits.
        {"game start from the host", TK_PHASE(menus()), kBert, kAnnAndBert, Taken},
        {"game start from a computer that does not host", TK_PHASE(menus()), kThird, kAnnAndBert, Refused},
        {"game start to the host",
         [](NetMsgRules& f) {
             f.menus();
             f.theWorld().sessionHost = true;
         },
         kBert, kAnnAndBert, Refused},
        {"game start during a match", TK_PHASE(bertAimsNow()), kBert, kAnnAndBert, Refused},
        {"second game start of the session",
         [](NetMsgRules& f) {
             f.menus();
             netSessionView().matchStarted = true;
         },
         kBert, kAnnAndBert, Refused},
        {"game start without players", TK_PHASE(menus()), kBert, CGameStartBody{}, Refused},
        {"game start with fewer players than the game needs", TK_PHASE(menus()), kBert, CGameStartBody{{{"Bert", 7}}},
         Refused},
        {"game start with more players than the game takes", TK_PHASE(menus()), kBert,
         CGameStartBody{{{"A", 3}, {"B", 7}, {"C", 7}, {"D", 3}, {"E", 7}}}, Refused},
        {"game start naming a computer outside the session", TK_PHASE(menus()), kBert,
         CGameStartBody{{{"Ann", 3}, {"Eve", 66}}}, Refused},
        {"game start naming none of this computer's players", TK_PHASE(menus()), kBert,
         CGameStartBody{{{"Bert", 7}, {"Bo", 7}}}, Refused},
        {"game start without a game type chosen",
         [](NetMsgRules& f) {
             f.menus();
             f.theWorld().pendingGame = nullptr;
         },
         kBert, kAnnAndBert, Refused},

        // Sync: from the judge; the shot's end once while the shot runs, a new turn after it or
        // after an action; a player index in the list.
        {"shot end from the judge", TK_PHASE(runningShot()), kBert, CSyncBody{true, 1}, Taken},
        {"shot end naming a player who did not strike", TK_PHASE(runningShot()), kBert, CSyncBody{true, 0}, Refused},
        {"shot end taken twice", TK_PHASE(shotEnded()), kBert, CSyncBody{true, 1}, Refused},
        {"shot end from a computer that does not judge", TK_PHASE(runningShot()), kThird, CSyncBody{true, 1}, Refused},
        {"shot end to the judging computer", TK_PHASE(ownShot()), kBert, CSyncBody{true, 0}, Refused},
        {"shot end while none runs", TK_PHASE(waiting()), kBert, CSyncBody{true, 1}, Refused},
        {"new turn after the shot end", TK_PHASE(shotEnded()), kBert, CSyncBody{false, 1}, Taken},
        {"new turn while waiting for it", TK_PHASE(waiting()), kBert, CSyncBody{false, 1}, Taken},
        {"new turn before the shot ends", TK_PHASE(runningShot()), kBert, CSyncBody{false, 0}, Refused},
        {"new turn while the other player aims", TK_PHASE(bertAimsNow()), kBert, CSyncBody{false, 0}, Refused},
        {"new turn from a computer that does not judge", TK_PHASE(waiting()), kStranger, CSyncBody{false, 0}, Refused},
        {"sync naming a player past the list", TK_PHASE(waiting()), kBert, CSyncBody{false, 2}, Refused},

        // Strike: from the computer of the player in turn while that player aims.
        {"strike from the player in turn", TK_PHASE(bertAimsWithBallInHand()), kBert, CStrikeBody{5}, Held},
        {"strike from another computer", TK_PHASE(bertAimsWithBallInHand()), kThird, CStrikeBody{5}, Refused},
        {"strike while the local player aims", TK_PHASE(annAims()), kBert, CStrikeBody{5}, Refused},
        {"strike while a shot runs", TK_PHASE(runningShot()), kBert, CStrikeBody{5}, Refused},
        {"strike while waiting for the judge", TK_PHASE(waiting()), kBert, CStrikeBody{5}, Refused},
        {"strike outside a match", TK_PHASE(menus()), kBert, CStrikeBody{5}, Refused},
        {"strike without a cue ball on the table", TK_PHASE(bertAimsNow()), kBert, CStrikeBody{5}, Refused},
        {"strike of a ball in hand floating over another", TK_PHASE(bertsBallInHandFloats()), kBert, CStrikeBody{5},
         Refused},

        // Hit parameters: the player in turn aims; the judge's syncs carry its record.
        {"hit parameters from the player in turn", TK_PHASE(bertAimsWithBallInHand()), kBert, kAimAtBall0, Taken},
        {"hit parameters from another computer", TK_PHASE(bertAimsWithBallInHand()), kThird, kAimAtBall0, Refused},
        {"hit parameters while the local player aims", TK_PHASE(annAims()), kBert, kAimAtBall0, Refused},
        {"hit parameters with a ball the turn does not give", TK_PHASE(bertAimsWithBallInHand()), kBert,
         CHitParamsBody{0.5f, 0.1f, 0, 0, 0.3f, 2, -1, -1}, Refused},
        {"hit parameters of the judge's sync", TK_PHASE(waiting()), kBert,
         CHitParamsBody{0.5f, 0.1f, 0, 0, 0.3f, 2, -1, -1}, Taken},
        {"hit parameters to the judging computer", TK_PHASE(ownShot()), kBert, kAimAtBall0, Refused},

        // Ball updates: the player in turn places the cue ball in hand; the judge's syncs place any.
        {"ball in hand from the player in turn", TK_PHASE(bertAimsWithBallInHand()), kBert, ballAt(0, true), Taken},
        {"ball in hand the rules did not give", TK_PHASE(bertAimsNow()), kBert, ballAt(0, true), Refused},
        {"ball in hand moving another ball", TK_PHASE(bertAimsWithBallInHand()), kBert, ballAt(3, true), Refused},
        {"ball in hand taken off the table", TK_PHASE(bertAimsWithBallInHand()), kBert, ballAt(0, false), Refused},
        {"ball in hand from another computer", TK_PHASE(bertAimsWithBallInHand()), kThird, ballAt(0, true), Refused},
        {"ball update while the local player aims", TK_PHASE(annAims()), kBert, ballAt(0, true), Refused},
        {"ball update of the judge's sync", TK_PHASE(waiting()), kBert, ballAt(3, true), Taken},
        {"ball update during the judging computer's shot", TK_PHASE(ownShot()), kBert, ballAt(3, true), Refused},

        // Special actions: the player in turn chooses or performs an offered one while aiming.
        {"offered action from the player in turn", TK_PHASE(bertAimsNow()), kBert,
         CSpecialActionBody{true, "declarePushOut"}, Taken},
        {"action not offered", TK_PHASE(bertAimsNow()), kBert, CSpecialActionBody{true, "winTheMatch"}, Refused},
        {"action while a shot runs", TK_PHASE(runningShot()), kBert, CSpecialActionBody{true, "declarePushOut"},
         Refused},
        {"action while the local player aims", TK_PHASE(annAims()), kBert, CSpecialActionBody{false, "declarePushOut"},
         Refused},
        {"action from another computer", TK_PHASE(bertAimsNow()), kThird, CSpecialActionBody{true, "declarePushOut"},
         Refused},

        // The shot's events: from the judge while its shot runs here.
        {"pocket event from the judge", TK_PHASE(runningShot()), kBert, CBallPocketEventBody{3, 2}, Taken},
        {"pocket event after the shot ended", TK_PHASE(shotEnded()), kBert, CBallPocketEventBody{3, 2}, Refused},
        {"pocket event from another computer", TK_PHASE(runningShot()), kThird, CBallPocketEventBody{3, 2}, Refused},
        {"pocket event to the judging computer", TK_PHASE(ownShot()), kBert, CBallPocketEventBody{3, 2}, Refused},
        {"second pocket event of one ball",
         [](NetMsgRules& f) {
             f.runningShot();
             netSessionView().pocketedThisShot = {3};
         },
         kBert, CBallPocketEventBody{3, -1}, Refused},
        {"centre line event from the judge", TK_PHASE(runningShot()), kBert,
         CBallLineEventBody{BallLine::CenterLine, 1}, Taken},
        {"centre line event while waiting", TK_PHASE(waiting()), kBert, CBallLineEventBody{BallLine::CenterLine, 1},
         Refused},
        {"rail event from the judge", TK_PHASE(runningShot()), kBert, CBallLineEventBody{BallLine::Rail, 1}, Taken},
        {"rail event while the other player aims", TK_PHASE(bertAimsNow()), kBert,
         CBallLineEventBody{BallLine::Rail, 1}, Refused},
        {"touch event from the judge", TK_PHASE(runningShot()), kBert, CBallTouchEventBody{1, 2}, Taken},
        {"touch event from outside the session", TK_PHASE(runningShot()), kStranger, CBallTouchEventBody{1, 2},
         Refused},

        // Simulation syncs: from the judge at the local step; late ones go quietly.
        {"simulation sync from the judge at its step", TK_PHASE(runningShot()), kBert, CSimSyncBody{10, {}}, Taken},
        {"simulation sync ahead of the local step", TK_PHASE(runningShot()), kBert, CSimSyncBody{12, {}}, Held},
        {"simulation sync after its shot ended", TK_PHASE(shotEnded()), kBert, CSimSyncBody{10, {}}, Ignored},
        {"simulation sync outside a match", TK_PHASE(menus()), kBert, CSimSyncBody{10, {}}, Ignored},
        {"simulation sync from a computer that does not judge", TK_PHASE(runningShot()), kThird, CSimSyncBody{10, {}},
         Refused},
        {"simulation sync to the judging computer", TK_PHASE(ownShot()), kBert, CSimSyncBody{10, {}}, Refused},
        // Every ball of a sync as a shot can leave it, or the whole sync is dropped.
        {"simulation sync of balls a strike set moving", TK_PHASE(runningShot()), kBert, runningSync(), Taken},
        {"simulation sync of a ball at 1e30 a second", TK_PHASE(runningShot()), kBert,
         runningSync([](CSimSyncBody::Ball& b) { b.velocity = {1e30f, 0, 0}; }), Refused},
        {"simulation sync of a ball spinning at 1e30", TK_PHASE(runningShot()), kBert,
         runningSync([](CSimSyncBody::Ball& b) { b.omega = {0, 1e30f, 0}; }), Refused},
        {"simulation sync of a ball at x = z = 1e30", TK_PHASE(runningShot()), kBert,
         runningSync([](CSimSyncBody::Ball& b) { moveTo(b, 1e30f, 2.8575f, 1e30f); }), Refused},
        {"simulation sync of a ball 5 m below the table", TK_PHASE(runningShot()), kBert,
         runningSync([](CSimSyncBody::Ball& b) { moveTo(b, 0, -500, 31); }), Refused},
        {"simulation sync of a ball with an all-zero rotation", TK_PHASE(runningShot()), kBert,
         runningSync([](CSimSyncBody::Ball& b) { std::fill(b.matrix.begin(), b.matrix.begin() + 12, 0.0f); }),
         Refused},
        {"simulation sync of two balls on one spot", TK_PHASE(runningShot()), kBert,
         runningSync([](CSimSyncBody::Ball& b) { moveTo(b, 10, 2.8575f, -20); }), Refused},

        // The placements of the judge's syncs and the hit parameters: what a table holds and a cue
        // gives.
        {"ball update of the judge's sync at x = z = 1e30", TK_PHASE(waiting()), kBert,
         placed(3, [](std::array<float, 16>& m) { m[12] = m[14] = 1e30f; }), Refused},
        {"ball update of the judge's sync 5 m below the table", TK_PHASE(waiting()), kBert,
         placed(3, [](std::array<float, 16>& m) { m[13] = -5; }), Refused},
        {"ball update of the judge's sync with an all-zero rotation", TK_PHASE(waiting()), kBert,
         placed(3, [](std::array<float, 16>& m) { std::fill(m.begin(), m.begin() + 12, 0.0f); }), Refused},
        {"ball update of the judge's shot end taking off a ball it reported pocketed",
         [](NetMsgRules& f) {
             f.runningShot();
             netSessionView().pocketedThisShot = {1};
         },
         kBert, ballAt(1, false), Taken},
        {"ball update of the judge's shot end taking off a ball no event reported", TK_PHASE(runningShot()), kBert,
         ballAt(1, false), Refused},
        {"ball update of the judge's shot end for a ball already off the table", TK_PHASE(runningShot()), kBert,
         ballAt(4, false), Taken},
        // The judge's placements rest every ball in play on the bed within the cushions, on no ball
        // it placed before.
        {"ball update of the judge's shot end resting a ball on the cloth", TK_PHASE(runningShot()), kBert,
         ballAt(3, true), Taken},
        {"ball update of the judge's shot end 5 m off the table", TK_PHASE(runningShot()), kBert,
         placed(3, [](std::array<float, 16>& m) { m[12] = 5; }), Refused},
        {"ball update of the judge's shot end inside a cushion", TK_PHASE(runningShot()), kBert,
         placed(3, [](std::array<float, 16>& m) { m[12] = Testing::kTableHalfWidth - 0.01f; }), Refused},
        {"ball update of the judge's shot end over a pocket's hole", TK_PHASE(runningShot()), kBert,
         placed(3, [](std::array<float, 16>& m) { m[12] = -Testing::kTableHalfWidth + 0.02f, m[14] = 0; }), Refused},
        {"ball update of the judge's shot end a radius above the cloth", TK_PHASE(runningShot()), kBert,
         placed(3, [](std::array<float, 16>& m) { m[13] *= 2; }), Refused},
        {"ball update of the judge's shot end on a ball it placed before",
         [](NetMsgRules& f) {
             f.runningShot();
             netSessionView().restingSinceSync = {1}; // at (0.1, r, -0.2)
         },
         kBert, placed(3, [](std::array<float, 16>& m) { m[14] = -0.2f + 0.028575f; }), Refused},
        {"ball update of the judge's shot end beside a ball it placed before",
         [](NetMsgRules& f) {
             f.runningShot();
             netSessionView().restingSinceSync = {1};
         },
         kBert, placed(3, [](std::array<float, 16>& m) { m[14] = -0.2f + 2 * 0.028575f; }), Taken},
        {"ball update of the judge's new turn 5 m off the table", TK_PHASE(waiting()), kBert,
         placed(3, [](std::array<float, 16>& m) { m[12] = 5; }), Refused},
        {"hit parameters with a strength no cue gives", TK_PHASE(bertAimsWithBallInHand()), kBert,
         CHitParamsBody{0.5f, 0.1f, 0, 0, -1e30f, 0, -1, -1}, Refused},
        {"hit parameters with the cue raised past its reach", TK_PHASE(bertAimsWithBallInHand()), kBert,
         CHitParamsBody{0.5f, 2.0f, 0, 0, 0.3f, 0, -1, -1}, Refused},
        {"hit parameters of the judge's sync with a strength no cue gives", TK_PHASE(waiting()), kBert,
         CHitParamsBody{0.5f, 0.1f, 0, 0, 1e30f, 2, -1, -1}, Refused},
    };
    return cases;
}

class NetMsgRuleTable : public NetMsgRules, public testing::WithParamInterface<RuleCase> {};

TEST_P(NetMsgRuleTable, TakesOnlyWhatItsSenderMaySendNow)
{
    GetParam().phase(*this);
    expectOutcome(encodePayload(GetParam().body), GetParam().sender, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Protocol, NetMsgRuleTable, testing::ValuesIn(ruleCases()), Testing::CaseName());

TEST_F(NetMsgRules, EveryMessageTypeIsTakenFromSomeSenderInSomePhase)
{
    for (uint8_t type = 0; type < kNetMsgTypeCount; ++type)
        EXPECT_TRUE(std::ranges::any_of(netMsgRules(), [&](const CNetMsgRule& rule) {
            return rule.type == NetMsgType(type) && rule.admission == NetAdmission::Take;
        })) << netMsgName(NetMsgType(type));
}

TEST_F(NetMsgRules, GameStartWithoutPlayersNeverReachesTheRules)
{
    // The joined computer starts the game as the session does: with the real rules and a score
    // table, which would read the first player of an empty list.
    menus();
    recorder.hasScoreTable = true;
    world().pendingGame = makeJ<JGame_9Ball>("9ball");
    world().onNetworkGameStart = [this] { world().startGame(); };
    expectOutcome(encodePayload(CGameStartBody{}), kBert, Outcome::Refused);
    EXPECT_EQ(JPlayer::getPlayers().size(), 2u);
    EXPECT_FALSE(netSessionView().matchStarted);

    expectOutcome(encodePayload(kAnnAndBert), kBert, Outcome::Taken);
    EXPECT_EQ(world().state, kStateWaiting);
    EXPECT_TRUE(netSessionView().matchStarted);
    EXPECT_EQ(netSessionView().judgeId, int32_t(kBert)) << "the host judges until the first strike";
    world().state = kStateStartMenus;
    expectOutcome(encodePayload(kAnnAndBert), kBert, Outcome::Refused); // once per match
}

TEST_F(NetMsgRules, ARepeatedShotEndJudgesTheShotOnce)
{
    runningShot();
    const int32_t shot = shotNumber;
    expectOutcome(encodePayload(CSyncBody{true, 1}), kBert, Outcome::Taken);
    expectOutcome(encodePayload(CSyncBody{true, 1}), kBert, Outcome::Refused);
    EXPECT_EQ(shotNumber, shot + 1);
    expectOutcome(encodePayload(CSyncBody{false, 1}), kBert, Outcome::Taken);
    EXPECT_EQ(world().state, kStateRemoteTurn);
    expectOutcome(encodePayload(CSyncBody{true, 1}), kBert, Outcome::Refused); // a late copy
    EXPECT_EQ(shotNumber, shot + 1);
}

TEST_F(NetMsgRules, AReceivedStrikeMakesItsSenderTheJudgeOfTheShot)
{
    bertAimsWithBallInHand();
    netSessionView().judgeId = -1; // this computer judged the last shot
    netSessionView().shotEndTaken = true;
    frameClock().time = 1000;
    const JPtr<JNMsg> strike = received(encodePayload(CStrikeBody{77}), 1, kBert);
    EXPECT_FALSE(strike->apply());
    frameClock().time = 1000 + kStrikeDelayMs;
    EXPECT_TRUE(strike->apply());
    EXPECT_EQ(world().state, kStateShotRunning);
    EXPECT_EQ(netSessionView().judgeId, int32_t(kBert));
    EXPECT_FALSE(netSessionView().shotEndTaken);
    expectOutcome(encodePayload(CBallTouchEventBody{1, 2}), kBert, Outcome::Taken);
}

TEST_F(NetMsgRules, AStrikeWhoseTurnEndsDuringItsDelayIsDropped)
{
    bertAimsWithBallInHand();
    frameClock().time = 1000;
    const JPtr<JNMsg> strike = received(encodePayload(CStrikeBody{77}), 1, kBert);
    EXPECT_FALSE(strike->apply());
    world().state = kStateWaiting; // Bert left: the game waits
    frameClock().time = 1000 + kStrikeDelayMs;
    EXPECT_TRUE(strike->apply());
    EXPECT_EQ(strikeDueTime, -1);
    EXPECT_EQ(world().state, kStateWaiting);
    EXPECT_EQ(droppedLines(), 1u);
}

// The other computer's player puts the cue ball in hand only where a player here could: on the
// cloth clear of the cushions, within the area of the ball-in-hand mode, turned but never reshaped;
// a hand that moves it across another ball sends it there on the cloth, and a release there floats
// it over that ball. Anything else would be struck from where it lands.
TEST_F(NetMsgRules, ABallInHandLandsOnlyWhereAPlayerHereCouldPutIt)
{
    using Testing::kPocketCentres, Testing::kTableHalfLength, Testing::kTableHalfWidth;
    const float r = 0.028575f;
    // The marks of the shipped tables stand at ball height.
    const CVector3f front(0, r, -kTableHalfLength / 2);
    bertAimsWithBallInHand();
    world().table->getNamedNode("mark_front")->setTransform(CMatrix::translation(front.x, front.y, front.z));
    placeBall(5, 0.3f, -0.2f);
    struct Case {
        const char* name;
        int32_t mode;
        CVector3f point;
        Outcome outcome;
        float scale = 1;
    };
    const Case cases[] = {
        {"free cloth", 1, {0.1f, r, 0.2f}, Outcome::Taken},
        {"beside another ball", 1, {0.3f + 2.02f * r, r, -0.2f}, Outcome::Taken},
        {"behind the front mark", 2, {-0.3f, r, -0.8f}, Outcome::Taken},
        {"pulled back to the reach of mode 3 as a hand here pulls it", 3, *ballInHandLimit(3, {0.4f, r, -1.0f}, front),
         Outcome::Taken},
        {"metres off the table", 1, {3.0f, r, 0.2f}, Outcome::Refused},
        {"three metres up", 1, {0.1f, 3.0f, 0.2f}, Outcome::Refused},
        {"floating a radius above the cloth", 1, {0.1f, 2 * r, 0.2f}, Outcome::Refused},
        {"sunk into the cloth", 1, {0.1f, 0.5f * r, 0.2f}, Outcome::Refused},
        {"moved across another ball", 1, {0.3f + 0.5f * r, r, -0.2f}, Outcome::Taken},
        {"let go over another ball", 1, {0.3f + 0.5f * r, 3.2f * r, -0.2f}, Outcome::Taken},
        {"floating where no ball lies under it", 1, {0.1f, 3.2f * r, 0.2f}, Outcome::Refused},
        {"floating over a ball outside the area the rules allow", 2, {0.3f + 0.5f * r, 3.2f * r, -0.2f},
         Outcome::Refused},
        {"against the cushion", 1, {kTableHalfWidth - 0.5f * r, r, 0.6f}, Outcome::Refused},
        {"over a pocket hole", 1, {kPocketCentres[2].x + 0.02f, r, 0}, Outcome::Refused},
        {"past the front mark", 2, {0, r, front.z + 0.1f}, Outcome::Refused},
        {"beyond the reach of mode 3", 3, {0.35f, r, front.z}, Outcome::Refused},
        {"scaled forty times", 1, {0.1f, r, 0.2f}, Outcome::Refused, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().ballInHandMode = c.mode;
        placeBall(0, 0.0f, -0.7f);
        CUpdateBallBody update{0, {true, {}}};
        update.record.transform = {c.scale, 0, 0,       0, 0,         c.scale,   0,         0,
                                   0,       0, c.scale, 0, c.point.x, c.point.y, c.point.z, 1};
        expectOutcome(encodePayload(update), kBert, c.outcome);
        if (c.outcome == Outcome::Taken) {
            const CMatrix placed = JBall::find(0)->getNode()->getTransform();
            EXPECT_EQ(CVector3f(placed._41, placed._42, placed._43), c.point);
        }
    }
}

// The judge's shot end that rests a ball where no ball rests (5 m off the table, inside a cushion,
// on a ball it placed before, on a ball at rest here that it leaves alone) loses that ball's record
// whole, with a line naming the judge: the ball stays (or goes back) where this computer's own run
// of the shot left it, its other placements and its end of the shot are taken, and its new turn's
// placement of the ball is dropped again. A ball placed where one lies here that the same shot end
// moves away, before or after, and a ball placed where it lies here, are taken without a line.
TEST_F(NetMsgRules, AShotEndRestingABallWhereNoneRestsLosesThatRecordOnly)
{
    const float r = world().ballRadius;
    runningShot();
    // Where this computer's run of the shot left the balls: 0 and 1 (runningShot), and these.
    placeBall(2, -0.3f, 0.5f);
    placeBall(5, 0.0f, 0.734f);
    placeBall(6, 0.3f, -0.6f);
    placeBall(7, 0.35f, 0.3f);
    placeBall(8, -0.2f, 0.2f);
    JPlayer::setCurrentIndex(1);
    const auto resting = [](int32_t id, float x, float y, float z) {
        CUpdateBallBody body{id, {true, {}}};
        body.record.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        return encodePayload(body);
    };
    const auto offTable = [](int32_t id) { return encodePayload(CUpdateBallBody{id, {false, {}}}); };
    const CVector3f ownPlace1 = JBall::find(1)->getPosition(), ownPlace2 = JBall::find(2)->getPosition(),
                    ownPlace5 = JBall::find(5)->getPosition(), ownPlace7 = JBall::find(7)->getPosition(),
                    ownPlace8 = JBall::find(8)->getPosition();
    struct Record {
        const char* what;
        std::vector<uint8_t> payload; // none: the judge sends no record of the ball
        Outcome outcome;
    };
    const Record records[] = {
        {"on open cloth", resting(0, 0.2f, r, 0.5f), Outcome::Taken},
        {"5 m off the table", resting(1, 5.0f, r, 0), Outcome::Refused},
        {"inside a cushion", resting(2, Testing::kTableHalfWidth, r, 0.6f), Outcome::Refused},
        {"inside a ball placed before", resting(3, 0.2f + r, r, 0.5f), Outcome::Refused},
        {"where ball 6 lies here, which a later record moves away", resting(4, 0.3f, r, -0.6f), Outcome::Taken},
        {"ball 5 left alone", {}, Outcome::Taken},
        {"moved away from where ball 4 was placed", resting(6, -0.3f, r, -0.6f), Outcome::Taken},
        {"where ball 5, left alone, lies here: refused at the sync", resting(7, ownPlace5.x, r, ownPlace5.z),
         Outcome::Taken},
        {"where it lies here", resting(8, ownPlace8.x, r, ownPlace8.z), Outcome::Taken},
        {"taken off, as it is here", offTable(9), Outcome::Taken},
    };
    ASSERT_EQ(JIDClass<JBall>::registry().size(), std::size(records));
    // The sync after the records: taken, with one line for ball 7's record.
    const auto judgeSyncs = [&](bool shotEnded) {
        for (const Record& record : records) {
            SCOPED_TRACE(record.what);
            if (!record.payload.empty())
                expectOutcome(record.payload, kBert, record.outcome);
        }
        recorder.clear();
        EXPECT_TRUE(received(encodePayload(CSyncBody{shotEnded, 1}), 1, kBert)->apply());
        EXPECT_EQ(droppedLines(), 1u) << testing::PrintToString(recorder.log);
        EXPECT_NE(std::ranges::find(recorder.log, "log Network message dropped (ball update from player 7): ball 7 "
                                                  "resting at (0, 2.8575, 73.4), inside ball 5 (0 apart, radius "
                                                  "2.8575)"),
                  recorder.log.end())
            << testing::PrintToString(recorder.log);
    };
    const int32_t shot = shotNumber;
    judgeSyncs(true);
    EXPECT_EQ(shotNumber, shot + 1) << "the judge's end of the shot";
    judgeSyncs(false);
    EXPECT_EQ(world().state, kStateRemoteTurn);

    EXPECT_EQ(JBall::find(0)->getPosition(), CVector3f(0.2f, r, 0.5f));
    EXPECT_EQ(JBall::find(1)->getPosition(), ownPlace1) << "where this computer's shot left it";
    EXPECT_EQ(JBall::find(2)->getPosition(), ownPlace2);
    EXPECT_FALSE(isBallInPlay(*JBall::find(3)));
    EXPECT_EQ(JBall::find(4)->getPosition(), CVector3f(0.3f, r, -0.6f));
    EXPECT_EQ(JBall::find(5)->getPosition(), ownPlace5);
    EXPECT_EQ(JBall::find(6)->getPosition(), CVector3f(-0.3f, r, -0.6f));
    EXPECT_EQ(JBall::find(7)->getPosition(), ownPlace7) << "back where this computer's shot left it";
    EXPECT_EQ(JBall::find(8)->getPosition(), ownPlace8);
    EXPECT_FALSE(isBallInPlay(*JBall::find(9)));
}

// After a performed action the judge places the balls again for the turn it begins anew: a cue ball
// in hand that the player's hand left floating over another ball is taken where it is, as the
// player's copy shows it; every other ball still rests where a table holds it.
TEST_F(NetMsgRules, TheBallInHandOfAnActionsTurnIsTakenWhereTheHandLeftIt)
{
    const float r = world().ballRadius;
    waiting();
    placeBall(1, 0.1f, -0.2f);
    world().shot.cueBall = JBall::find(0);
    world().ballInHandMode = 1;
    CUpdateBallBody lifted{0, {true, {}}};
    lifted.record.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 3.2f * r, -0.2f, 1};
    expectOutcome(encodePayload(lifted), kBert, Outcome::Taken);
    EXPECT_EQ(JBall::find(0)->getPosition(), CVector3f(0.1f, 3.2f * r, -0.2f));
    CUpdateBallBody offTable{2, {true, {}}};
    offTable.record.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5.0f, r, 0, 1};
    expectOutcome(encodePayload(offTable), kBert, Outcome::Refused);
}

TEST_F(NetMsgRules, AFloodOfRefusedMessagesWritesABoundedLog)
{
    menus();
    frameClock().time = 5000;
    recorder.clear();
    for (uint32_t i = 0; i < 3 * kMaxRefusalLinesPerSecond; ++i)
        EXPECT_TRUE(received(encodePayload(CStrikeBody{i}), 1, kStranger)->apply());
    EXPECT_EQ(droppedLines(), kMaxRefusalLinesPerSecond);
    frameClock().time = 6000;
    EXPECT_TRUE(received(encodePayload(CStrikeBody{1}), 1, kStranger)->apply());
    EXPECT_EQ(droppedLines(), kMaxRefusalLinesPerSecond + 1);
    EXPECT_NE(std::ranges::find(recorder.log,
                                "log Network messages dropped: " + std::to_string(2 * kMaxRefusalLinesPerSecond) +
                                    " more in one second, not listed"),
              recorder.log.end());
}

// The line that sums up a second's unlisted refusals is written once that second has ended, by the
// next frame's drain, though no later refusal comes; one still open when the session is left is
// written then.
TEST_F(NetMsgRules, TheSummaryOfAFloodIsWrittenWhenItsSecondEnds)
{
    menus();
    const std::string summary = "log Network messages dropped: " + std::to_string(kMaxRefusalLinesPerSecond) +
                                " more in one second, not listed";
    for (const uint32_t second : {5u, 8u}) {
        frameClock().time = second * 1000 + 200;
        recorder.clear();
        for (uint32_t i = 0; i < 2 * kMaxRefusalLinesPerSecond; ++i)
            received(encodePayload(CStrikeBody{i}), 1, kStranger)->apply();
        JNMsg::queueProcess();
        EXPECT_EQ(std::ranges::count(recorder.log, summary), 0) << "the second has not ended";
        if (second == 5) {
            frameClock().time = second * 1000 + 1000;
            JNMsg::queueProcess();
        } else {
            resetNetSessionView();
        }
        EXPECT_EQ(std::ranges::count(recorder.log, summary), 1) << second;
        frameClock().time += 5000;
        JNMsg::queueProcess();
        resetNetSessionView();
        EXPECT_EQ(std::ranges::count(recorder.log, summary), 1) << "written once";
    }
}

TEST_F(NetMsgRules, SessionMembersAndTheHostFollowTheSessionsNotifications)
{
    resetNetSessionView();
    netMemberJoined(3, false);
    netMemberJoined(7, true);
    netSessionView().judgeId = 7;
    EXPECT_EQ(netSessionView().hostId, 7);
    netMemberLeft(7);
    EXPECT_EQ(netSessionView().hostId, -1);
    EXPECT_EQ(netSessionView().judgeId, -1);
    EXPECT_EQ(netSessionView().members, std::set<int32_t>{3});
    menus();
    expectOutcome(encodePayload(kAnnAndBert), kBert, Outcome::Refused); // the host left
}

} // namespace

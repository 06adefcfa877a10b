// The checks of a received ball state against what a table, a shot and a cue can give: a table of
// states no shot reaches, each refused, beside real ones; a table of places where no ball rests,
// each refused, beside the edges of where balls do; and every simulation sync, placement and hit
// record that a judge sends during real shots (hard breaks with every kind of spin, jumps and shots
// into the cushions, in nine-ball and billiard; soft shots that leave balls touching, against a
// cushion or hanging in a pocket's mouth), on the test table and on the game's own, each of which
// passes.
#include "game/net/SyncChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "data/generator/TableModel.h"
#include "engine/core/Random.h"
#include "game/net/NetMsg.h"
#include "game/net/StdQueueSync.h"
#include "game/pool/Billiard.h"
#include "game/pool/CueMaths.h"
#include "game/pool/NineBall.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/pool/tests/TestMatch.h"
#include "game/pool/tests/TestScenes.h"
#include "platform/newton/tests/PoolTable.h"
#include "tests/support/CaseName.h"

using namespace Tk3D;

namespace {

class SyncChecks : public Testing::CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JLocalPlayer>("Bert")};
        useTestTable();
        startGame("9ball");
        limits = shotLimits(world());
    }

    CShotLimits limits;
};

// ---- The limits ------------------------------------------------------------------------------------

// The fastest a strike makes the cue ball, at full strength and with any tip offset, stays within
// the limits, and the centre hit at full strength (the fastest strike) comes close to them.
TEST_F(SyncChecks, TheLimitsHoldEveryStrike)
{
    placeBall(0, 0, -0.6f);
    world().initPhysics(false, false);
    float fastest = 0, fastestSpin = 0;
    for (float tipX = -1; tipX <= 1; tipX += 0.125f)
        for (float tipY = -1; tipY <= 1; tipY += 0.125f)
            for (const float pitch : {0.0f, 0.5f, kMaxCueElevation}) {
                CHitParams hit;
                hit.pitch = pitch;
                hit.spinX = tipX;
                hit.spinY = tipY;
                hit.strength = kMaxCueOffset;
                hit.cueBall = findBall(0);
                const auto motion = world().computeStrike(hit);
                ASSERT_TRUE(motion);
                fastest = std::max(fastest, motion->velocity.length() * kToPhysics);
                fastestSpin = std::max(fastestSpin, motion->angularVelocity.length());
            }
    EXPECT_LE(fastest, limits.fastest);
    EXPECT_GT(fastest, 0.95f * limits.fastest);
    EXPECT_LE(fastestSpin, limits.fastestSpin);
    EXPECT_GT(limits.deepestOverlap, limits.radius) << "as far as the fastest ball runs in a sub-step";
    EXPECT_LT(limits.deepestOverlap, 2 * limits.radius) << "two balls on one spot are none a shot leaves";
    EXPECT_EQ(limits.radius, kToPhysics * world().ballRadius);
    EXPECT_LT(limits.lowest, -2 * limits.radius) << "a ball falling into a pocket";
    EXPECT_GT(limits.highest, 100.0f) << "a ball jumps";
    EXPECT_EQ(limits.roomHalfSize, kPhysicsWorldHalfSize);
}

// ---- States no shot reaches --------------------------------------------------------------------

// Three balls resting on the cloth (physics units), identity rotations.
CSimSyncBody restingSync(const CShotLimits& limits)
{
    CSimSyncBody sync{10, {}};
    const float at[3][2] = {{0, 30}, {10, 30}, {-20, -50}};
    for (uint8_t id = 0; id < 3; ++id) {
        CSimSyncBody::Ball ball{id, true, {}, {}, {}};
        ball.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[id][0], limits.radius, at[id][1], 1};
        sync.balls.push_back(ball);
    }
    return sync;
}

struct SyncCase {
    std::string name;
    std::function<void(CSimSyncBody::Ball& ball, CSimSyncBody& sync, const CShotLimits& limits)> change;
    bool refused;
};

void setPosition(CSimSyncBody::Ball& ball, float x, float y, float z)
{
    ball.matrix[12] = x;
    ball.matrix[13] = y;
    ball.matrix[14] = z;
}

// A turn by `angle` about y, in rows.
void turn(CSimSyncBody::Ball& ball, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const float rows[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ball.matrix[4 * i + j] = rows[3 * i + j];
}

// A case's change of ball `b` of sync `s`, with the limits `l`.
#define TK_CHANGE(...) [](CSimSyncBody::Ball& b, CSimSyncBody& s, const CShotLimits& l) { __VA_ARGS__; }

const std::vector<SyncCase>& syncCases()
{
    // clang-format off
    static const std::vector<SyncCase> cases = {
        // What shots do.
        {"resting balls", TK_CHANGE(), false},
        {"a ball at a strike's top speed", TK_CHANGE(b.velocity = {0, 0, l.fastest}), false},
        {"a ball spinning as fast as a strike can",
         TK_CHANGE(b.omega = {l.fastestSpin * 0.6f, 0, l.fastestSpin * 0.8f}), false},
        {"a turned ball", TK_CHANGE(turn(b, 2.5f)), false},
        {"two balls touching", TK_CHANGE(setPosition(b, s.balls[1].matrix[12] - 2 * l.radius, l.radius, 30)), false},
        {"two balls inside each other as deep as a sub-step leaves them",
         TK_CHANGE(setPosition(b, s.balls[1].matrix[12] - 2 * l.radius + 0.9f * l.deepestOverlap, l.radius, 30)),
         false},
        {"a ball falling into a pocket", TK_CHANGE(setPosition(b, 0, 0.99f * l.lowest, 120)), false},
        {"a ball in the air", TK_CHANGE(setPosition(b, 40, 150, 200)), false},
        {"a ball beside the table", TK_CHANGE(setPosition(b, 300, l.radius, 0)), false},
        {"a ball out of play", TK_CHANGE(b = {b.id, false, {}, {}, {}}), false},
        {"a ball out of play on another's spot", TK_CHANGE(b.inPlay = false; b.matrix = s.balls[1].matrix), false},

        // What they never do.
        {"a ball moving at 1e30", TK_CHANGE(b.velocity = {1e30f, 0, 0}), true},
        {"a ball a hair faster than a strike makes one",
         TK_CHANGE(b.velocity = {0, 0, std::nextafter(l.fastest, 2 * l.fastest)}), true},
        {"a ball falling faster than a strike makes one", TK_CHANGE(b.velocity = {0, -1.2f * l.fastest, 0}), true},
        {"a ball spinning at 1e30", TK_CHANGE(b.omega = {0, 1e30f, 0}), true},
        {"a ball spinning faster than a strike spins one", TK_CHANGE(b.omega = {0, 0, 1.01f * l.fastestSpin}), true},
        {"a ball at x = z = 1e30", TK_CHANGE(setPosition(b, 1e30f, l.radius, 1e30f)), true},
        {"a ball outside the room", TK_CHANGE(setPosition(b, 0, l.radius, -1.01f * l.roomHalfSize)), true},
        {"a ball 5 m below the table", TK_CHANGE(setPosition(b, 0, -500, 0)), true},
        {"a ball just below where one falls", TK_CHANGE(setPosition(b, 0, 1.01f * l.lowest, 120)), true},
        {"a ball higher than one flies", TK_CHANGE(setPosition(b, 0, 1.01f * l.highest, 0)), true},
        {"an all-zero rotation", TK_CHANGE(std::fill(b.matrix.begin(), b.matrix.begin() + 12, 0.0f)), true},
        {"a ball scaled twice", TK_CHANGE(b.matrix[0] = b.matrix[5] = b.matrix[10] = 2), true},
        {"a ball sheared", TK_CHANGE(b.matrix[1] = 0.5f), true},
        {"a ball mirrored", TK_CHANGE(b.matrix[0] = -1), true},
        {"a projective last column", TK_CHANGE(b.matrix[3] = 0.5f), true},
        {"two balls on one spot", TK_CHANGE(b.matrix = s.balls[1].matrix), true},
        {"two balls inside each other deeper than a sub-step leaves them",
         TK_CHANGE(setPosition(b, s.balls[1].matrix[12] - 2 * l.radius + 1.1f * l.deepestOverlap, l.radius, 30)),
         true},
    };
    // clang-format on
    return cases;
}
#undef TK_CHANGE

class SyncCaseTable : public SyncChecks, public testing::WithParamInterface<SyncCase> {};

// The case changes ball 0 of a sync of resting balls; a ball record of the same place and turn is
// refused exactly when the case's position or matrix is.
TEST_P(SyncCaseTable, RefusesWhatNoShotReaches)
{
    CSimSyncBody sync = restingSync(limits);
    GetParam().change(sync.balls[0], sync, limits);
    const auto why = simSyncRefusal(sync, limits);
    EXPECT_EQ(why.has_value(), GetParam().refused) << why.value_or("accepted");
    if (why) {
        EXPECT_NE(why->find("ball"), std::string::npos) << *why;
    }

    CBallRecord record{sync.balls[0].inPlay, sync.balls[0].matrix};
    for (int i = 12; i < 15; ++i)
        record.transform[size_t(i)] /= kToPhysics;
    CSimSyncBody alone{10, {sync.balls[0]}};
    alone.balls[0].velocity = alone.balls[0].omega = {};
    EXPECT_EQ(ballRecordRefusal(record, limits).has_value(), simSyncRefusal(alone, limits).has_value());
}

INSTANTIATE_TEST_SUITE_P(States, SyncCaseTable, testing::ValuesIn(syncCases()), Testing::CaseName());

TEST_F(SyncChecks, AHitRecordComesFromACue)
{
    struct Case {
        float elevation, strength;
        bool refused;
    };
    for (const Case& c :
         {Case{0, 0.15f, false}, Case{kMaxCueElevation, kMaxCueOffset, false}, Case{0.2f, kMinCueOffset, false},
          Case{-0.01f, 0.2f, true}, Case{1.2f, 0.2f, true}, Case{0.1f, -1e30f, true}, Case{0.1f, 1e30f, true},
          Case{0.1f, 0.51f, true}, Case{0.1f, -0.01f, true}}) {
        SCOPED_TRACE(testing::Message() << c.elevation << " " << c.strength);
        EXPECT_EQ(hitParamsRefusal({1e6f, c.elevation, 0.3f, -0.2f, c.strength, 0, -1, -1}).has_value(), c.refused);
    }
}

// ---- Where a ball rests ----------------------------------------------------------------------------

// The measures of the test table the cases place a ball by (scene units): the ball's radius, the
// contact tolerance of a resting ball, where the ball's centre is as it touches the long cushion at
// +x, the edge of the side pocket's hole at -x (where the cloth's collision begins), and the resting
// ball 4 the placed one meets.
struct CRestMeasures {
    float r = 0, tolerance = 0, cushionLine = 0, holeEdge = 0;
    CVector3f beside;
};

struct RestCase {
    std::string name;
    std::function<CVector3f(const CRestMeasures&)> at;
    const char* refusal; // null: the ball may rest there
};

// A case's place of the ball, with the measures `m`.
#define TK_AT(x, y, z) [](const CRestMeasures& m) { return CVector3f(x, y, z); }

const std::vector<RestCase>& restCases()
{
    using Testing::kTableHalfWidth, Physics::Testing::kSideGap;
    // clang-format off
    static const std::vector<RestCase> cases = {
        // Where shots leave balls.
        {"on open cloth", TK_AT(0.3f, m.r, -0.4f), nullptr},
        {"as low as the stepping leaves a resting ball", TK_AT(0.3f, (1 - kOnClothBand) * m.r, -0.4f), nullptr},
        {"standing off the cloth within a resting ball's contact tolerance",
         TK_AT(0.3f, m.r + 0.9f * m.tolerance, -0.4f), nullptr},
        {"frozen against a cushion", TK_AT(m.cushionLine, m.r, 0.6f), nullptr},
        {"pressed into a cushion within a resting ball's contact tolerance",
         TK_AT(m.cushionLine + 0.9f * m.tolerance, m.r, 0.6f), nullptr},
        {"touching another ball", TK_AT(m.beside.x + 2 * m.r, m.r, m.beside.z), nullptr},
        {"pressed into another ball within a resting ball's contact tolerance",
         TK_AT(m.beside.x + 2 * m.r - 0.9f * m.tolerance, m.r, m.beside.z), nullptr},
        {"hanging over the edge of a pocket's hole as a ball that rolled to a stop there",
         TK_AT(m.holeEdge - 0.0003f, (1 - kOnClothBand / 2) * m.r, 0), nullptr},
        {"hanging a millimetre over the edge of a pocket's hole", TK_AT(m.holeEdge - 0.001f, m.r, 0), nullptr},

        // Where no ball rests.
        {"5 m off the table at the cloth's height", TK_AT(5.0f, m.r, 0), "off the cloth"},
        {"5 m above the table", TK_AT(0.3f, 5.0f, -0.4f), "not lying on the cloth"},
        {"a radius above the cloth", TK_AT(0.3f, 2 * m.r, -0.4f), "not lying on the cloth"},
        {"sunk into the cloth below where the stepping leaves a resting ball",
         TK_AT(0.3f, 0.98f * m.r, -0.4f), "not lying on the cloth"},
        {"standing off the cloth beyond a resting ball's contact tolerance",
         TK_AT(0.3f, m.r + 1.1f * m.tolerance, -0.4f), "off the cloth"},
        {"on a rail", TK_AT(kTableHalfWidth + 0.06f, Testing::kCushionHeight + m.r, 0.6f), "not lying on the cloth"},
        {"half inside a cushion", TK_AT(kTableHalfWidth - 0.5f * m.r, m.r, 0.6f), "inside a cushion"},
        {"pressed into a cushion beyond a resting ball's contact tolerance",
         TK_AT(m.cushionLine + 1.1f * m.tolerance, m.r, 0.6f), "inside a cushion"},
        {"in the jaw of a side pocket",
         TK_AT(-kTableHalfWidth + 0.002f, m.r, -(kSideGap - 1.5f) / kToPhysics), "inside a cushion"},
        {"over a pocket's hole", TK_AT(Testing::kPocketCentres[2].x + 0.02f, m.r, 0), "off the cloth"},
        {"hanging over the edge of a pocket's hole further than a ball can",
         TK_AT(m.holeEdge - 0.006f, (1 - kOnClothBand) * m.r, 0), "off the cloth"},
        {"half inside another ball", TK_AT(m.beside.x + m.r, m.r, m.beside.z), "inside ball 4"},
        {"pressed into another ball beyond a resting ball's contact tolerance",
         TK_AT(m.beside.x + 2 * m.r - 1.1f * m.tolerance, m.r, m.beside.z), "inside ball 4"},
        {"on another ball's place", TK_AT(m.beside.x, m.beside.y, m.beside.z), "inside ball 4"},
    };
    // clang-format on
    return cases;
}
#undef TK_AT

class RestCaseTable : public SyncChecks, public testing::WithParamInterface<RestCase> {
protected:
    // The x where the cloth under the line z = 0 begins, going from the side pocket's centre at -x
    // towards the table's middle (to a micrometre).
    float sideHoleEdge()
    {
        const auto onCloth = [this](float x) {
            const float from[3] = {x * kToPhysics, 10, 0}, to[3] = {x * kToPhysics, -10, 0};
            float normal[3];
            int attribute = 0;
            return NewtonCollisionRayCast(world().tableCollisions[kCloth], from, to, normal, &attribute) <= 1;
        };
        float hole = Testing::kPocketCentres[2].x, cloth = 0;
        EXPECT_FALSE(onCloth(hole));
        EXPECT_TRUE(onCloth(cloth));
        while (cloth - hole > 1e-6f) {
            const float middle = 0.5f * (hole + cloth);
            (onCloth(middle) ? cloth : hole) = middle;
        }
        return cloth;
    }
};

// A ball rests only on the bed within the cushions, touching the cloth and no other ball beyond the
// contact tolerance; whatever lies within it passes, as real rest places do.
TEST_P(RestCaseTable, ARestingBallLiesOnTheBedWithinTheCushions)
{
    world().initPhysics(false, false);
    CRestMeasures m;
    m.r = world().ballRadius;
    m.tolerance = kRestingContact / kToPhysics;
    m.cushionLine = Testing::kTableHalfWidth - m.r;
    m.holeEdge = sideHoleEdge();
    m.beside = {0.1f, m.r, 0.2f};
    const CVector3f at = GetParam().at(m);
    const CBallRecord record{true, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1}};
    const CRestingBall beside[] = {{4, m.beside}};
    const auto why = restPlaceRefusal(record, world(), beside);
    if (!GetParam().refusal) {
        EXPECT_FALSE(why) << *why;
        return;
    }
    ASSERT_TRUE(why);
    EXPECT_NE(why->find(GetParam().refusal), std::string::npos) << *why;
    EXPECT_EQ(why->rfind("resting at (", 0), 0u) << *why;
    EXPECT_FALSE(restPlaceRefusal({false, record.transform}, world(), beside)) << "out of play it rests nowhere";
}

INSTANTIATE_TEST_SUITE_P(Places, RestCaseTable, testing::ValuesIn(restCases()), Testing::CaseName());

// ---- Real shots --------------------------------------------------------------------------------

// This computer judges: it strikes and steps real shots and sends what a judge sends.
class RealShotSyncs : public Testing::CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JLocalPlayer>("Bert")};
        useTestTable();
        world().peer = peer;
        JNMsg::createQueue(world(), std::make_unique<CStdQueueSync>(kIncomingQueuePlaces));
    }
    void TearDown() override
    {
        JNMsg::destroyQueue(world());
        world().peer = nullptr;
        game = nullptr;
        CPoolFixture::TearDown();
    }

    // The table a match opens with: the rack of nine-ball (balls 2.001 radii apart), the three
    // balls of billiard, or nine balls racked in rows 2.01 radii apart.
    enum class Opening { NineBall, Billiard, Rows };

    // A new match opening with `opening` (the rules racking with `seed`), its physics world set up.
    void newMatch(Opening opening, uint32_t seed)
    {
        world().destroyPhysics();
        setCurrentGame(nullptr);
        JGame::destroyAll();
        if (opening == Opening::NineBall)
            game = makeJ<JGame_9Ball>("9ball");
        else if (opening == Opening::Billiard)
            game = makeJ<JGame_Billiard>();
        else
            game = makeJ<Testing::CRecordingGame>("9ball", recorder);
        setCurrentGame(game.get());
        game->newRack();
        seedRandom(seed);
        game->startMatch();
        if (opening == Opening::Rows) {
            Testing::rackInRows(world());
            game->cueBalls = {JPtr<JBall>(findBall(0))};
        }
        world().initPhysics(false, false);
        world().striker = true;
        world().state = kStateAiming;
    }

    // Strikes `hit` and steps the shot in frames of 16 ms to its judgement and the next turn; every
    // payload sent is checked. Returns the simulation syncs sent.
    int playAndCheck(const CHitParams& hit)
    {
        peer->clear();
        world().shot = hit;
        EXPECT_TRUE(world().strikeAndSend());
        for (int frames = 0; world().state == kStateShotRunning && frames < 60 * 60; ++frames)
            game->stepShot(16);
        EXPECT_NE(world().state, kStateShotRunning);
        const CShotLimits limits = shotLimits(world());
        int syncs = 0;
        // The judge's placements since its last sync: each where a ball rests, on none placed before.
        // Each sync places every ball, so that the receiver leaves none alone where its own run put it
        // (a resting ball is checked against those too).
        std::vector<CRestingBall> resting;
        std::set<int32_t> placed;
        for (const Testing::CFakePeer::CSent& sent : peer->sent()) {
            const CNetDecoded decoded = decodePayload(sent.payload);
            EXPECT_TRUE(decoded.body) << netRefusalText(decoded.refusal);
            if (!decoded.body)
                continue;
            std::optional<std::string> why;
            if (const auto* sync = std::get_if<CSimSyncBody>(&*decoded.body)) {
                why = simSyncRefusal(*sync, limits);
                ++syncs;
                noteExtremes(*sync, limits);
            } else if (const auto* update = std::get_if<CUpdateBallBody>(&*decoded.body)) {
                placed.insert(update->ball);
                why = ballRecordRefusal(update->record, limits);
                if (!why)
                    why = restPlaceRefusal(update->record, world(), resting);
                if (update->record.inPlay) {
                    const std::array<float, 16>& m = update->record.transform;
                    resting.push_back({update->ball, CVector3f(m[12], m[13], m[14])});
                    noteRestPlace(resting);
                }
            } else if (std::holds_alternative<CSyncBody>(*decoded.body)) {
                EXPECT_EQ(placed.size(), JIDClass<JBall>::registry().size()) << "a ball the sync leaves alone";
                resting.clear();
                placed.clear();
            } else if (const auto* record = std::get_if<CHitParamsBody>(&*decoded.body)) {
                why = hitParamsRefusal(*record);
            }
            EXPECT_FALSE(why) << *why;
        }
        return syncs;
    }

    // The largest values the syncs held, as fractions of their limits.
    void noteExtremes(const CSimSyncBody& sync, const CShotLimits& limits)
    {
        for (size_t i = 0; i < sync.balls.size(); ++i) {
            const CSimSyncBody::Ball& a = sync.balls[i];
            if (!a.inPlay)
                continue;
            const auto length = [](const std::array<float, 3>& v) {
                return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            };
            extremes.speed = std::max(extremes.speed, length(a.velocity) / limits.fastest);
            extremes.spin = std::max(extremes.spin, length(a.omega) / limits.fastestSpin);
            extremes.depth = std::max(extremes.depth, a.matrix[13] / limits.lowest);
            extremes.height = std::max(extremes.height, a.matrix[13] / limits.highest);
            for (size_t j = i + 1; j < sync.balls.size(); ++j) {
                const CSimSyncBody::Ball& b = sync.balls[j];
                if (!b.inPlay)
                    continue;
                const float dx = a.matrix[12] - b.matrix[12], dy = a.matrix[13] - b.matrix[13],
                            dz = a.matrix[14] - b.matrix[14];
                const float overlap = 2 * limits.radius - std::sqrt(dx * dx + dy * dy + dz * dz);
                extremes.overlap = std::max(extremes.overlap, overlap / limits.deepestOverlap);
            }
        }
    }

    // How deep the last of `resting` lies in the balls placed before it (negative: apart).
    void noteRestPlace(const std::vector<CRestingBall>& resting)
    {
        ++restPlaces;
        for (size_t i = 0; i + 1 < resting.size(); ++i)
            deepestTouch = std::max(deepestTouch,
                                    2 * world().ballRadius - (resting[i].centre - resting.back().centre).length());
    }
    int restPlaces = 0;
    float deepestTouch = -1; // scene units

    struct CExtremes {
        float speed = 0, spin = 0, depth = -1, height = 0, overlap = -1;
    } extremes;
    std::shared_ptr<Testing::CFakePeer> peer = std::make_shared<Testing::CFakePeer>();
    JPtr<JGame> game;
};

// The break of a rack in rows of a demonstration match between two computers: as the cue ball
// meets the rack, balls set moving run into their neighbours for a sub-step (some almost a radius
// deep), which the judge's syncs carry.
TEST_F(RealShotSyncs, TheSyncsOfABreakIntoARackInRowsPass)
{
    newMatch(Opening::Rows, 1);
    EXPECT_GT(playAndCheck(Testing::hitRecord(findBall(0), 0.45f, 0.1f, -0.2f, 0.05f, 0.02f)), 100);
    EXPECT_GT(extremes.overlap * shotLimits(world()).deepestOverlap, 0.8f * shotLimits(world()).radius);
}

// The game's own nine-ball table (data/generator) as a table scene of the tests.
std::vector<uint8_t> gameTableScene(float ballRadius)
{
    const PoolData::CTableModel model = PoolData::buildPoolTable(ballRadius);
    Testing::CTableParts parts;
    const auto triangles = [](const PoolData::CMesh& mesh, std::vector<float>& out) {
        for (uint16_t index : mesh.indices) {
            const CVector3f& p = mesh.vertices[index].position;
            out.insert(out.end(), {p.x * kToPhysics, p.y * kToPhysics, p.z * kToPhysics});
        }
    };
    triangles(model.cloth, parts.cloth);
    triangles(model.cushions, parts.cushions);
    triangles(model.wood, parts.wood);
    for (const PoolData::CMesh& pocket : model.pockets) {
        CBoundingBoxf box;
        for (const PoolData::CMeshVertex& vertex : pocket.vertices)
            box.extend(vertex.position);
        parts.pockets.push_back(box);
    }
    for (size_t i = 0; i < 3; ++i)
        parts.marks[i] = model.marks[i];
    return Testing::writeTableScene(parts);
}

// The test table or the game's own.
class RealShotsOnTable : public RealShotSyncs, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        RealShotSyncs::SetUp();
        if (GetParam()) {
            data().addFile("stol_pool.scn", "Models", gameTableScene(0.028575f));
            useTable("stol_pool.scn");
        }
    }
};

// Hard shots (the cue at full strength) from the break of nine-ball, the opening of billiard and a
// rack in rows: into the rack and beside it, along and across the table, jumping, with spin of every
// kind (the tip up to its rim, where it miscues). Every sync passes, and every ball rests where the
// table holds it.
TEST_P(RealShotsOnTable, EverySyncAndRestPlaceOfHardShotsPasses)
{
    struct Tip {
        float x, y;
    };
    const Tip tips[] = {{0, 0}, {-0.73f, 0}, {0.5f, -0.5f}, {0, -0.999f}};
    int shots = 0, syncs = 0;
    for (const Opening opening : {Opening::NineBall, Opening::Billiard, Opening::Rows}) {
        for (const float turn : {0.03f, 1.5707964f, 3.1415927f}) {
            for (const Tip& tip : tips) {
                for (const float elevation : {0.0f, 0.35f, kMaxCueElevation}) {
                    SCOPED_TRACE(testing::Message() << "opening " << int(opening) << " turned " << turn << " tip "
                                                    << tip.x << "," << tip.y << " elevation " << elevation);
                    newMatch(opening, uint32_t(shots + 1));
                    // Aimed at the ball on the "back" mark (the rack's apex, or billiard's red).
                    JBall* cueBall = game->cueBalls.begin()->get();
                    const CVector3f cue = cueBall->getPosition();
                    const CVector3f target = world().getMarkPosition("back");
                    const float aim = std::atan2(target.x - cue.x, target.z - cue.z);
                    syncs += playAndCheck(
                        Testing::hitRecord(cueBall, kMaxCueOffset, tip.x, tip.y, elevation, aim + turn));
                    ++shots;
                }
            }
        }
    }
    EXPECT_GT(syncs, 100 * shots) << "every shot ran";
    // The speed's limit lies close above what these shots reach (the break's cue ball, the balls that
    // fall into pockets); the others well above.
    EXPECT_GT(extremes.speed, 0.95f);
    EXPECT_GT(extremes.depth, 0.5f) << "balls fell into pockets";
    EXPECT_GT(extremes.height, 0.2f) << "balls jumped";
    EXPECT_GT(extremes.overlap, 0.5f) << "balls ran into others within a sub-step";
    EXPECT_GT(restPlaces, 10 * shots) << "every ball where each shot left it";
}

// The rest places real shots leave at the edges of what a table holds pass: a ball that rolled into
// a pocket's mouth as far as it goes without dropping, hanging over the hole's edge; a ball that
// reached a cushion at the slowest speed that reaches it, and one rolled along a cushion, resting
// against it; balls touching at rest after soft shots into a rack.
TEST_P(RealShotsOnTable, RestPlacesPassAtTheEdgesOfWhatATableHolds)
{
    const float r = 0.028575f, cushionLine = Testing::kTableHalfWidth - r;
    // A shot of the cue ball alone on the table from `from` (ball 1 at `other` unless that is zero),
    // struck along `yaw` with `strength`; whether the cue ball stayed on the table.
    const auto rollAlone = [&](const CVector3f& from, float yaw, float strength, const CVector3f& other = {}) {
        newMatch(Opening::Rows, 1);
        for (const auto& [id, ball] : JIDClass<JBall>::registry())
            if (id != 0)
                ball->removeBody();
        findBall(0)->updateBody({from.x, r, from.z});
        if (other != CVector3f())
            findBall(1)->createNode(CMatrix::translation(other.x, r, other.z));
        world().initPhysics(false, false);
        recorder.clear();
        playAndCheck(Testing::hitRecord(findBall(0), strength, 0, 0, 0, yaw));
        return isBallInPlay(*findBall(0));
    };
    // The strength between `low` (where `holds` is false) and `high` (true) where `holds` turns.
    const auto turningStrength = [](float low, float high, const std::function<bool(float)>& holds) {
        EXPECT_FALSE(holds(low));
        EXPECT_TRUE(holds(high));
        for (int i = 0; i < 20; ++i) {
            const float middle = 0.5f * (low + high);
            (holds(middle) ? high : low) = middle;
        }
        return high;
    };

    // Into the mouths of a side and a corner pocket: the strongest shot that leaves the ball on the
    // table stops it over the hole's edge.
    struct Mouth {
        const char* name;
        CVector3f from;
        int32_t pocket;
    };
    for (const Mouth& mouth : {Mouth{"side", {-0.3f, r, 0}, 2}, Mouth{"corner", {-0.4f, r, -1.0f}, 0}}) {
        SCOPED_TRACE(mouth.name);
        newMatch(Opening::Rows, 1);
        const CBoundingBoxf& box = findPocket(mouth.pocket)->getWorldBox();
        const float yaw = std::atan2(0.5f * (box.min.x + box.max.x) - mouth.from.x,
                                     0.5f * (box.min.z + box.max.z) - mouth.from.z);
        // (Harder, the ball drops, then from a strength of 0.3 on the game's table it runs out of
        // the pocket again.)
        const float stays = turningStrength(0.05f, 0.001f,
                                            [&](float strength) { return rollAlone(mouth.from, yaw, strength); });
        ASSERT_TRUE(rollAlone(mouth.from, yaw, stays));
        const CVector3f p = findBall(0)->getPosition() * kToPhysics;
        const float down[3] = {p.x, p.y, p.z}, below[3] = {p.x, p.y - 10, p.z};
        float normal[3];
        int attribute = 0;
        EXPECT_GT(NewtonCollisionRayCast(world().tableCollisions[kCloth], down, below, normal, &attribute), 1)
            << "no cloth under its centre";
    }

    // Against a cushion: reached at the slowest speed that reaches it, and rolled along it.
    const auto reachesTheCushion = [&](float strength) {
        rollAlone({0.3f, r, 0.3f}, 1.5707964f, strength);
        return std::ranges::find(recorder.log, "rule rail 0") != recorder.log.end();
    };
    rollAlone({0.3f, r, 0.3f}, 1.5707964f, turningStrength(0.001f, 0.1f, reachesTheCushion));
    EXPECT_NEAR(findBall(0)->getPosition().x, cushionLine, kRestingContact / kToPhysics);
    rollAlone({cushionLine, r, 0.3f}, 0, 0.03f, {cushionLine, r, 0.9f});
    EXPECT_EQ(findBall(0)->getPosition().x, cushionLine);
    EXPECT_GT(findBall(0)->getPosition().z, 0.5f) << "it rolled";

    // Soft shots into the rack of nine-ball and a rack in rows: balls touch at rest.
    deepestTouch = -1;
    for (const Opening opening : {Opening::NineBall, Opening::Rows})
        for (const float strength : {0.02f, 0.04f, 0.08f}) {
            newMatch(opening, 3);
            JBall* cueBall = game->cueBalls.begin()->get();
            const CVector3f cue = cueBall->getPosition();
            const CVector3f target = world().getMarkPosition("back");
            playAndCheck(
                Testing::hitRecord(cueBall, strength, 0, 0, 0, std::atan2(target.x - cue.x, target.z - cue.z)));
        }
    EXPECT_GT(deepestTouch, 0.5f * Physics::kContactSlop / kToPhysics) << "balls pressed together at rest";
}

INSTANTIATE_TEST_SUITE_P(Tables, RealShotsOnTable, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Game" : "Test"; });

} // namespace

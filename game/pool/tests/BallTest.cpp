// Ball classes and balls: their own "BallMtl" per class and per ball, going in and out of play,
// the ball-state record and its refusals, the id readers of network messages, respotting and
// placing on the physics table, and the random orientation of placed balls.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Random.h"
#include "game/pool/Game.h"
#include "game/pool/RefReaders.h"
#include "game/pool/StateError.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/pool/tests/TestMeshKinds.h"
#include "game/pool/tests/TestScenes.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Tests start a game by name, look balls up by id and drive them through createNode, respot,
// tryPlaceAt or byte records, then read back node transforms, world().balls and the reader's
// position. Tests that stand balls on the table call useTestTable before startGame and initPhysics
// after it. The global simulationSerial is shared state as well: it decides whether a ball's
// position comes from its trial or from its node.
class Balls : public CPoolFixture {
protected:
    // Serializes one ball through writeState, so a test can compare the record byte by byte or
    // feed it to another ball's applyUpdate.
    std::vector<uint8_t> record(const JBall& ball)
    {
        CByteWriter out;
        ball.writeState(out);
        return out.take();
    }
};

// The result is null for a null object or another kind of material, so callers assert it before
// they read effect, mainTexture or dressed.
CTestMaterial* testMaterial(JSceneGraphObject* material)
{
    return dynamic_cast<CTestMaterial*>(material);
}

} // namespace

TEST_F(Balls, EveryClassAndEveryBallHasItsOwnBallMaterial)
{
    startGame("9ball");
    JBallClass& one = *findBallClass(1);
    JBallClass& two = *findBallClass(2);
    // Both classes use the one cached model scene.
    EXPECT_EQ(data().scenesRead, 1);
    // Opened only after the read count was checked, so this lookup cannot influence that count.
    JPtr<JScene> cached = data().openScene("ball.scn", "Models");
    CTestMaterial* source = testMaterial(cached->namedMaterials["BallMtl"].get());
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->duplicateOnClone()) << "the cached scene stays as read";
    // Zero here against one on the class's own copy below: effect and image go onto copies, so
    // classes sharing the scene cannot overwrite each other's look.
    EXPECT_EQ(source->dressed, 0);

    CTestMaterial* m1 = testMaterial(one.getMaterial());
    CTestMaterial* m2 = testMaterial(two.getMaterial());
    ASSERT_TRUE(m1 && m2);
    EXPECT_NE(m1, source);
    EXPECT_NE(m1, m2);
    EXPECT_EQ(m1->effect, "ball.fx");
    EXPECT_EQ(m1->mainTexture, "ball_1.tga");
    EXPECT_EQ(m2->mainTexture, "") << "ball_2.tga is not in pool_tex: the model's own image stays";
    EXPECT_EQ(m1->dressed, 1);
    // The class model's mesh draws with the class's material.
    auto* mesh = dynamic_cast<CTestMeshNode*>(one.getModel()->getNamedNode("ball"));
    // The same pointer is needed, not just an equal material: otherwise changes to the class's
    // material would not show on its mesh.
    ASSERT_TRUE(mesh && mesh->materials.size() == 1);
    EXPECT_EQ(mesh->materials[0].get(), m1);

    // Two balls of one class: a material each, dressed like the class's.
    JBall& a = *findBall(1);
    // Id 11 has to be unused. The returned pointer is a temporary, and a ball with a repeated id
    // goes away with its last pointer, as RepeatedIdsKeepTheFirstObject shows.
    JBall& b = *makeJ<JBall>(11, &one);
    a.createNode(CMatrix());
    b.createNode(CMatrix::translation(0.1f, 0, 0));
    CTestMaterial* ma = testMaterial(a.getMaterial());
    CTestMaterial* mb = testMaterial(b.getMaterial());
    ASSERT_TRUE(ma && mb);
    EXPECT_NE(ma, mb);
    EXPECT_NE(ma, m1);
    EXPECT_EQ(ma->mainTexture, "ball_1.tga");
    // The list is compared in order: ball 1 came with the game, ball 11 joined after it.
    EXPECT_EQ(one.getBalls(), (std::vector<JBall*>{&a, &b}));
    // The look is the class model scaled to the ball radius.
    ASSERT_EQ(a.getNode()->getNumChildren(), 1u);
    EXPECT_FLOAT_EQ(a.getNode()->getChild(0)->getTransform()._11, world().ballRadius);
}

TEST_F(Balls, ModelsWithoutTheirMaterialAreErrors)
{
    struct Case {
        const char* name;
        // The first flag puts "BallMtl" into the written scene, the second gives it a "mainMap";
        // each error case switches off exactly one.
        CBallSceneOptions options;
        const char* texture;
        const char* message;
    };
    const Case cases[] = {
        {"no BallMtl", {false, true}, "", "Ball model \"odd.scn\" has no material \"BallMtl\""},
        {"no mainMap for a texture", {true, false}, "ball_1.tga", "no texture map \"mainMap\" for \"ball_1.tga\""},
    };
    for (const Case& c : cases) {
        // Both cases write the same file name. The second one's different message also shows that
        // the scene of the failed first case is not used again.
        data().addFile("odd.scn", "Models", writeBallScene(c.options));
        try {
            makeJ<JBallClass>(5, "odd.scn", c.texture);
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(findBallClass(5)) << c.name << ": nothing registered";
    }
    // Without a texture, a model without "mainMap" is fine.
    data().addFile("plain.scn", "Models", writeBallScene({true, false}));
    makeJ<JBallClass>(6, "plain.scn", "");
    EXPECT_TRUE(findBallClass(6));
}

TEST_F(Balls, RepeatedIdsKeepTheFirstObject)
{
    startGame("billiard");
    JBallClass* first = findBallClass(1).get();
    makeJ<JBallClass>(1, "ball.scn", "");
    EXPECT_EQ(findBallClass(1).get(), first);
    JBall* ball = findBall(2).get();
    {
        // The second ball is not found by its id, yet it counts in its class's list: one ball
        // becomes two, and one again when this pointer's scope ends.
        JPtr<JBall> second = makeJ<JBall>(2, first);
        EXPECT_EQ(findBall(2).get(), ball);
        EXPECT_EQ(first->getBalls().size(), 2u);
    }
    EXPECT_EQ(first->getBalls().size(), 1u) << "a ball that goes leaves its class's list";
}

TEST_F(Balls, BallRecordsRoundTrip)
{
    startGame("billiard");
    JBall& red = *findBall(0);
    EXPECT_EQ(record(red), std::vector<uint8_t>{0});
    const CMatrix at = CMatrix::rotationY(0.5f) * CMatrix::translation(0.25f, 0.0305f, -0.5f);
    red.createNode(at);
    const std::vector<uint8_t> bytes = record(red);
    // One in-play byte and sixteen 4-byte floats: 1 + 16 * 4 = 65. A ball out of play writes the
    // single byte 0 instead.
    ASSERT_EQ(bytes.size(), 65u);
    EXPECT_EQ(bytes[0], 1);

    JBall& white = *findBall(1);
    CByteReader in(bytes);
    white.applyUpdate(in);
    EXPECT_TRUE(in.atEnd());
    // Compared exactly, since the matrix travels as 32-bit floats and loses nothing. The record
    // holds no ball id, so the red's bytes can place the white.
    EXPECT_EQ(white.getNode()->getTransform(), at);
    EXPECT_EQ(world().balls.size(), 2u);

    // 0 takes a ball in play out; a ball already out stays out.
    const std::vector<uint8_t> out{0};
    for (int i = 0; i < 2; ++i) {
        CByteReader zero(out);
        white.applyUpdate(zero);
        EXPECT_TRUE(zero.atEnd());
        EXPECT_FALSE(white.getNode());
    }
    EXPECT_EQ(world().balls.size(), 1u);
}

TEST_F(Balls, BadBallRecordsAreRefusedAndChangeNothing)
{
    startGame("billiard");
    JBall& red = *findBall(0);
    red.createNode(CMatrix::translation(0.1f, 0.0305f, 0.2f));
    const CMatrix before = red.getNode()->getTransform();

    // Builds a full in-play record with an identity matrix (elements 0, 5, 10 and 15 are 1) and
    // puts `value` at element `at`. With -1 no element is replaced.
    const auto inPlay = [](float value, int at) {
        CByteWriter out;
        out.u8(1);
        for (int i = 0; i < 16; ++i)
            out.f32(i == at ? value : (i % 5 == 0 ? 1.0f : 0.0f));
        return out.take();
    };
    std::vector<uint8_t> shortRecord = inPlay(1, -1);
    // 40 bytes hold the in-play byte and nine whole floats, 1 + 9 * 4 = 37. The tenth float starts
    // at byte 37 and finds only three bytes, hence "at byte 37" in its message.
    shortRecord.resize(40);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "at byte 0"},
        {"in-play byte 2", {2}, "Ball record of ball 0: in-play byte 2 is neither 0 nor 1"},
        {"in-play byte 255", inPlay(1, -1), ""},
        {"short transform", shortRecord, "at byte 37"},
        {"NaN", inPlay(std::nanf(""), 13), "not a finite number"},
        {"infinity", inPlay(INFINITY, 0), "not a finite number"},
        {"-infinity", inPlay(-INFINITY, 15), "not a finite number"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        // The transform behind this byte is complete and finite, so the in-play byte alone has to
        // cause the refusal.
        if (std::string(c.name) == "in-play byte 255")
            bytes[0] = 255;
        CByteReader in(bytes);
        try {
            red.applyUpdate(in);
            ADD_FAILURE() << c.name << ": applied";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
        // A refused record also gives back what was read: the cursor returns to the start even
        // when the fault lies far into the matrix, as with element 15.
        EXPECT_EQ(in.position(), 0u) << c.name;
        ASSERT_TRUE(red.getNode()) << c.name;
        EXPECT_EQ(red.getNode()->getTransform(), before) << c.name;
    }
}

TEST_F(Balls, IdReadersNameRegisteredObjectsOnly)
{
    useTestTable();
    startGame("billiard");
    CByteWriter out;
    // Seven ids of 4 bytes each, at offsets 0 to 24. -1 stands for "no object" and reads as null;
    // 3, 6 and the last 7 name nothing registered for the reader they are given to.
    out.i32(2).i32(-1).i32(1).i32(3).i32(5).i32(6).i32(7);
    const std::vector<uint8_t> bytes = out.take();
    CByteReader in(bytes);
    EXPECT_EQ(readBallRef(in), findBall(2).get());
    EXPECT_EQ(readBallClassRef(in), nullptr);
    EXPECT_EQ(readBallClassRef(in), findBallClass(1).get());
    // An unknown id is reported and the cursor stays on it.
    EXPECT_THROW(readBallRef(in), CStateError);
    // Three good ids took 3 * 4 = 12 bytes. The refused fourth is not consumed, so the test steps
    // over it itself with skip(4).
    EXPECT_EQ(in.position(), 12u);
    in.skip(4);
    EXPECT_EQ(readPocketRef(in), findPocket(5).get());
    try {
        readPocketRef(in);
        FAIL();
    } catch (const CStateError& e) {
        EXPECT_STREQ(e.what(), "Unknown pocket id 6");
    }
    in.skip(4);
    EXPECT_THROW(readBallClassRef(in), CStateError); // class 7
    in.skip(4);
    EXPECT_THROW(readBallRef(in), CByteReadError) << "nothing left to read";
}

TEST_F(Balls, RespottingFindsTheNearestFreePlaceAlongTheTable)
{
    useTestTable();
    startGame("9ball");
    world().initPhysics(false, false);
    const float r = world().ballRadius;
    // Slightly more than two radii, so that a ball placed this far from another does not touch it.
    const float d = 2.002f * r;
    // The spot near the foot cushion leaves room for four balls behind it.
    const float nearCushion = kTableHalfLength - 4.5f * d;
    struct Case {
        const char* name;
        float spotZ;
        std::vector<CVector3f> blockers; // balls 1, 2, ... at these points
        float z;                         // of the respotted ball
    };
    // With a blocker r aside, the ball moves back until the centres are d apart: sqrt(2.002² - 1)
    // = about 1.734 radii. In the last case the fifth blocker lies 0.5 * d, just over one radius,
    // from the cushion. No place is left behind it, so the ball goes to the front, d before the
    // spot.
    const Case cases[] = {
        {"free spot", 0.635f, {}, 0.635f},
        {"a ball on the spot", 0.635f, {{0, r, 0.635f}}, 0.635f + d},
        {"a ball on the spot and one behind it", 0.635f, {{0, r, 0.635f}, {0, r, 0.635f + d}}, 0.635f + 2 * d},
        {"a ball half a ball aside", 0.635f, {{r, r, 0.635f}}, 0.635f + std::sqrt(d * d - r * r)},
        {"blocked behind up to the cushion",
         nearCushion,
         {{0, r, nearCushion},
          {0, r, nearCushion + d},
          {0, r, nearCushion + 2 * d},
          {0, r, nearCushion + 3 * d},
          {0, r, nearCushion + 4 * d}},
         nearCushion - d},
    };
    for (const Case& c : cases) {
        std::vector<JBall*> blockers;
        for (size_t i = 0; i < c.blockers.size(); ++i)
            blockers.push_back(&placeBall(int32_t(i + 1), c.blockers[i].x, c.blockers[i].z));
        JBall& nine = *findBall(9);
        // The requested height of 0.5 is ignored; the ball comes to rest at y = r.
        nine.respot({0, 0.5f, c.spotZ});
        ASSERT_TRUE(nine.getNode()) << c.name;
        const CVector3f p = nine.getPosition();
        EXPECT_FLOAT_EQ(p.x, 0) << c.name;
        EXPECT_FLOAT_EQ(p.y, r) << c.name;
        EXPECT_NEAR(p.z, c.z, 1e-5f) << c.name;
        // All balls leave the table again, so the next case meets only its own blockers.
        nine.removeBody();
        for (JBall* b : blockers)
            b->removeBody();
    }
}

TEST_F(Balls, RespottingWithoutRoomLeavesTheBallOut)
{
    useTestTable();
    startGame("9ball");
    world().initPhysics(false, false);
    // The spot over a pocket hole is no place to stand, and no ball blocks anything.
    JBall& nine = placeBall(9, 0, 0);
    nine.respot(kPocketCentres[1]);
    // The nine was in play before the call: a respot that finds no place takes it out instead of
    // leaving it where it stood.
    EXPECT_FALSE(nine.getNode());
    EXPECT_TRUE(world().balls.empty());
}

TEST_F(Balls, PlacingChecksBallsAndTableAndOrientsAtRandom)
{
    useTestTable();
    startGame("9ball");
    const float r = world().ballRadius;
    JBall& cue = *findBall(0);
    EXPECT_FALSE(cue.tryPlaceAt({0, r, 0})) << "no physics world: no table to stand on";
    world().initPhysics(false, false);
    placeBall(1, 0, 0);
    // The centres would be 1.5 radii apart, less than the two radii that two balls need. In the
    // next check the centre is half a radius from the cushion and needs a whole one.
    EXPECT_FALSE(cue.tryPlaceAt({0, r, 1.5f * r})) << "on ball 1";
    EXPECT_FALSE(cue.tryPlaceAt({kTableHalfWidth - 0.5f * r, r, 0.3f})) << "against the cushion";

    seedRandom(1);
    const uint64_t draws = randomDrawCount();
    ASSERT_TRUE(cue.tryPlaceAt({0.2f, 5.0f, 0.3f}));
    EXPECT_EQ(randomDrawCount() - draws, 2u);
    // The first two draws after seed 1 are 41 and 18467. The factor is a full turn divided by
    // 32767, which gives about 0.0079 radians about x and 3.541 about y. The rotations come before
    // the translation so that the ball turns about its own centre, and the asked height of 5
    // becomes r.
    const CMatrix expected = CMatrix::rotationX(41 * 0.00019175345369149f) *
                             CMatrix::rotationY(18467 * 0.00019175345369149f) * CMatrix::translation(0.2f, r, 0.3f);
    const CMatrix& m = cue.getNode()->getTransform();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-6f) << i;
    EXPECT_TRUE(cue.body) << "a body at once when the physics world exists";

    // A ball in play moves and keeps its rotation; the other peer does not place at all.
    ASSERT_TRUE(cue.tryPlaceAt({0.3f, r, 0.3f}));
    // Still two draws in total: moving a ball that is in play takes no random numbers, which would
    // shift all later ones.
    EXPECT_EQ(randomDrawCount() - draws, 2u);
    EXPECT_NEAR(cue.getNode()->getTransform()._11, expected._11, 1e-6f);
    EXPECT_FLOAT_EQ(cue.getPosition().x, 0.3f);
    world().striker = false;
    // The call reports success although x stays at 0.3.
    ASSERT_TRUE(cue.tryPlaceAt({-0.3f, r, 0.3f}));
    EXPECT_FLOAT_EQ(cue.getPosition().x, 0.3f);
}

TEST_F(Balls, PositionsFollowTheTrialOrTheNode)
{
    useTestTable();
    startGame("9ball");
    JBall& one = placeBall(1, 0.1f, 0.2f);
    one.trialPosition = {1, 2, 3};
    EXPECT_FLOAT_EQ(one.getPosition().z, 0.2f);
    // With serial 3 the position comes from trialPosition; with -2 it comes from the node again,
    // although the trial position is still set.
    simulationSerial = 3;
    EXPECT_EQ(one.getPosition(), CVector3f(1, 2, 3));
    simulationSerial = -2;
    EXPECT_FLOAT_EQ(one.getPosition().x, 0.1f);
    EXPECT_EQ(findBall(2)->getPosition(), CVector3f()) << "out of play";
}

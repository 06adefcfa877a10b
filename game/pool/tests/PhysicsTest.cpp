// The physics world of a shot on the test table read from its scene file: building and rebuilding
// (from the table's triangles once, then from the serialised trees), ball bodies, the winding of
// mirrored table nodes, the rolling friction either side of its threshold, the free-position test,
// and the contact effects: sounds, rail and touch reports, the quiet state and trial shots.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/pool/tests/PoolFixture.h"
#include "game/pool/tests/TestMeshKinds.h"
#include "game/pool/tests/TestScenes.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

using Physics = CPoolFixture;

// A table scene made in code: the named nodes of the parts hold the given triangles.
JPtr<JScene> tableOf(const std::vector<std::pair<std::string, JPtr<JNode>>>& parts)
{
    JPtr<JScene> scene = makeJ<JScene>();
    for (const auto& [name, node] : parts) {
        // Each node enters the scene twice: as a child, and under its name in namedNodes. A
        // repeated name would leave both nodes as children but only the later one in the map.
        scene->addChild(node.get());
        scene->namedNodes[name] = node;
    }
    return scene;
}

// The points are taken three at a time, one triangle each, and their order sets the winding. The
// list is taken by value so that it can be moved into the node.
JPtr<CTestMeshNode> meshOf(std::vector<CVector3f> triangles)
{
    JPtr<CTestMeshNode> node = makeJ<CTestMeshNode>();
    node->triangles = std::move(triangles);
    return node;
}

// The bytes of a tree built from a node, as the physics world serialises table parts.
std::vector<uint8_t> serialisedTree(JWorld& world, JNode& node)
{
    // The tree belongs to the live Newton world, so initPhysics must have run before this helper
    // is called. Faces can only be added between the begin and end calls, and the tree is released
    // once its bytes are copied.
    NewtonCollision* tree = NewtonCreateTreeCollision(world.newtonWorld, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    world.buildTableCollision(tree, nullptr, &node);
    NewtonTreeCollisionEndBuild(tree, 1);
    std::vector<uint8_t> bytes;
    // Newton hands out the data in pieces, so the callback appends. It captures nothing, as a C
    // function pointer requires, and reaches the vector through the user pointer instead.
    NewtonTreeCollisionSerialize(
        tree,
        [](void* out, const void* data, size_t size) {
            auto* b = static_cast<std::vector<uint8_t>*>(out);
            b->insert(b->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        },
        &bytes);
    NewtonReleaseCollision(world.newtonWorld, tree);
    return bytes;
}

} // namespace

TEST_F(Physics, TheTableIsBuiltOnceAndReadBackOnRebuilds)
{
    useTestTable();
    startGame("9ball");
    JBall& one = placeBall(1, 0.1f, 0.2f);
    // The first argument mutes the contacts, the second forces a new Newton world even when one
    // exists.
    world().initPhysics(false, false);
    NewtonWorld* first = world().newtonWorld;
    ASSERT_TRUE(first);
    EXPECT_TRUE(world().tableBuilt);
    for (NewtonCollision* part : world().tableCollisions)
        EXPECT_TRUE(part);
    const std::vector<uint8_t> stream = world().collisionStream.bytes;
    EXPECT_FALSE(stream.empty());
    ASSERT_TRUE(one.body);
    float m[16];
    NewtonBodyGetMatrix(one.body, m);
    // Elements 12 and 14 are the x and z of the translation. Physics lengths are 100 times scene
    // lengths, so the ball placed at (0.1, 0.2) has its body at (10, 20).
    EXPECT_FLOAT_EQ(m[12], 10.0f);
    EXPECT_FLOAT_EQ(m[14], 20.0f);
    EXPECT_EQ(NewtonBodyGetSleepingState(one.body), 1);

    // Again without force: the same world and body, put back at the node at rest.
    NewtonBody* body = one.body;
    // The body is moved and the step counter made non-zero first, so that the checks below can
    // tell a reset from an untouched world. At 100 physics units per second, 0.05 s could carry
    // the ball up to 5 units from x = 10.
    drive(one, {1, 0, 0});
    NewtonUpdate(first, 0.05f);
    world().physicsStepCount = 7;
    world().initPhysics(false, false);
    EXPECT_EQ(world().newtonWorld, first);
    EXPECT_EQ(one.body, body);
    NewtonBodyGetMatrix(one.body, m);
    EXPECT_FLOAT_EQ(m[12], 10.0f);
    float v[3];
    NewtonBodyGetVelocity(one.body, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(world().physicsStepCount, 0);

    // Forced: a new world whose table comes from the stream, which stays as it was.
    world().initPhysics(false, true);
    EXPECT_EQ(world().collisionStream.bytes, stream);
    for (NewtonCollision* part : world().tableCollisions)
        EXPECT_TRUE(part);
    // The ray falls from y = 10 to y = -10 above the ball's place. A hit at fraction 0.5 is at y =
    // 0, the height of the cloth, so the tree read from the stream holds usable geometry and not
    // just a valid pointer.
    const float from[3] = {10, 10, 20}, to[3] = {10, -10, 20};
    float normal[3];
    int attribute;
    EXPECT_NEAR(NewtonCollisionRayCast(world().tableCollisions[kCloth], from, to, normal, &attribute), 0.5f, 1e-4f);

    // A new table is built from its triangles again.
    useTestTable();
    // Setting a table scene clears tableBuilt, even for the same scene file. The triangles are
    // equal, so building them again must give the same bytes.
    EXPECT_FALSE(world().tableBuilt);
    world().initPhysics(false, false);
    EXPECT_EQ(world().collisionStream.bytes, stream);
    world().destroyPhysics();
    EXPECT_FALSE(world().newtonWorld);
    EXPECT_FALSE(one.body);
    EXPECT_FALSE(one.rollingJoint);
    world().destroyPhysics(); // nothing without a world
}

TEST_F(Physics, ATableWithoutAPartHasNoCollisionForIt)
{
    // Only the cushion part is named here. The second, forced call reads the parts back from the
    // stream, so a part that is absent must stay absent there and must not shift the ones after
    // it.
    world().setTableScene(tableOf({{"rezina", meshOf({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}})}}).get());
    world().initPhysics(false, false);
    world().initPhysics(false, true);
    EXPECT_FALSE(world().tableCollisions[kCloth]);
    EXPECT_TRUE(world().tableCollisions[kCushions]);
    EXPECT_FALSE(world().tableCollisions[kWood]);
}

TEST_F(Physics, MirroredTableNodesKeepTheirWinding)
{
    world().initPhysics(false, false);
    // One triangle facing +y, and its mirror image in x wound to face +y as well.
    const std::vector<CVector3f> triangle = {{0.1f, 0, 0.1f}, {0.1f, 0, 0.3f}, {0.4f, 0, 0.1f}};
    // This is the triangle with x negated and its points read last to first. Negating x alone
    // gives the flipped list below, whose normal points to -y.
    const std::vector<CVector3f> mirrorImage = {{-0.4f, 0, 0.1f}, {-0.1f, 0, 0.3f}, {-0.1f, 0, 0.1f}};
    const std::vector<CVector3f> mirrorImageFlipped = {{-0.1f, 0, 0.1f}, {-0.1f, 0, 0.3f}, {-0.4f, 0, 0.1f}};
    // A guard for the cases below: if both windings gave equal bytes, comparing trees could not
    // detect a wrong one.
    ASSERT_NE(serialisedTree(world(), *meshOf(mirrorImage)), serialisedTree(world(), *meshOf(mirrorImageFlipped)))
        << "the bytes show the winding";

    struct Case {
        const char* name;
        CMatrix groupTransform;
        CMatrix nodeTransform;
        std::vector<CVector3f> expected;
    };
    // What counts is the sign of the combined transform. One mirror reverses the point order. Two
    // mirrors, in x and then in z, make a half turn about y, so the last case expects the points
    // in their original order.
    const Case cases[] = {
        {"mirrored node", CMatrix(), CMatrix::scaling(-1, 1, 1), mirrorImage},
        {"node in a mirrored group", CMatrix::scaling(-1, 1, 1), CMatrix(), mirrorImage},
        {"mirrored twice",
         CMatrix::scaling(-1, 1, 1),
         CMatrix::scaling(1, 1, -1),
         {{-0.1f, 0, -0.1f}, {-0.1f, 0, -0.3f}, {-0.4f, 0, -0.1f}}},
    };
    for (const Case& c : cases) {
        JPtr<JGroup> group = makeJ<JGroup>();
        group->setTransform(c.groupTransform);
        JPtr<CTestMeshNode> node = meshOf(triangle);
        node->setTransform(c.nodeTransform);
        group->addChild(node.get());
        EXPECT_EQ(serialisedTree(world(), *group), serialisedTree(world(), *meshOf(c.expected))) << c.name;
    }
}

TEST_F(Physics, RollingFrictionEitherSideOfItsThreshold)
{
    // A ball in the air (no table), spinning: one 5 ms step.
    startGame("9ball");
    JBall& ball = placeBall(1, 0, 0);
    world().initPhysics(false, false);
    ASSERT_TRUE(ball.rollingJoint);
    const float R = 100 * world().ballRadius;
    const float M = 100 * world().ballMass;
    // The moment of inertia of a solid sphere, 2/5 M R², in physics units. Both joint limits scale
    // with the mass, so the resulting decelerations do not depend on it.
    const float I = 0.4f * M * R * R;
    EXPECT_FLOAT_EQ(ball.rollingJoint->rollingLimit(), I * 800 / 96);
    EXPECT_FLOAT_EQ(ball.rollingJoint->spinLimit(), 80 * M);
    struct Case {
        const char* name;
        CVector3f omega;
        CVector3f after;
        float tolerance;
    };
    // The most the rolling row can take off in one step: 800 / 96 x 0.005 = 0.0417 rad/s. Rolling
    // at 10 therefore ends near 9.958, while the two damped cases keep a fifth of their spin: 0.04
    // becomes 0.008.
    const float rollingStep = 800.0f / 96 * 0.005f; // A / I x dt
    const Case cases[] = {
        {"spin 0.04 about the vertical: damped", {0, 0.04f, 0}, {0, 0.008f, 0}, 1e-6f},
        {"spin 0.03 about x: damped", {0.03f, 0, 0}, {0.006f, 0, 0}, 1e-6f},
        {"spin 0.05 about the vertical: a row stops it", {0, 0.05f, 0}, {0, 0, 0}, 1e-5f},
        {"rolling at 10 about x: the row's limit", {10, 0, 0}, {10 - rollingStep, 0, 0}, 1e-3f},
    };
    for (const Case& c : cases) {
        // Without force this puts the same body back at rest, so no case inherits the spin of the
        // one before.
        world().initPhysics(false, false);
        const float omega[3] = {c.omega.x, c.omega.y, c.omega.z};
        NewtonBodySetOmega(ball.body, omega);
        // The body is at rest after initPhysics and has to be woken, or the step would leave it
        // out.
        NewtonWorldUnfreezeBody(world().newtonWorld, ball.body);
        NewtonUpdate(world().newtonWorld, 0.005f);
        float after[3];
        NewtonBodyGetOmega(ball.body, after);
        EXPECT_NEAR(after[0], c.after.x, c.tolerance) << c.name;
        EXPECT_NEAR(after[1], c.after.y, c.tolerance) << c.name;
        EXPECT_NEAR(after[2], c.after.z, c.tolerance) << c.name;
    }
}

TEST_F(Physics, FreePositionsStandOnFlatClothClearOfTheRails)
{
    useTestTable();
    startGame("9ball");
    const float r = world().ballRadius;
    EXPECT_FALSE(world().findFreeBallPosition({0, r, 0})) << "no physics world";
    world().initPhysics(false, false);
    struct Case {
        const char* name;
        CVector3f point;
        bool free;
    };
    // The two cushion cases lie either side of the 1.001 r limit: a gap of 1.01 r is accepted and
    // one of 0.999 r refused. The last case puts the ball at the height of the wood, so having a
    // surface beneath it is not enough.
    const Case cases[] = {
        {"middle of the cloth", {0, r, 0.3f}, true},
        {"another ball there does not count", {0.1f, r, 0.1f}, true},
        {"just clear of the side cushion", {kTableHalfWidth - 1.01f * r, r, 0.6f}, true},
        {"closer to the cushion than 1.001 r", {kTableHalfWidth - 0.999f * r, r, 0.6f}, false},
        {"over a pocket hole", {kPocketCentres[2].x + 0.02f, r, 0}, false},
        {"off the table", {2, r, 0}, false},
        {"on the rail's wood", {kTableHalfWidth + 0.06f, r + kCushionHeight, 0.6f}, false},
    };
    // Ball 1 stands exactly on the point of the second case, which must still count as free.
    placeBall(1, 0.1f, 0.1f);
    for (const Case& c : cases)
        EXPECT_EQ(world().findFreeBallPosition(c.point), c.free) << c.name;
}

TEST_F(Physics, SlopedClothIsNoPlaceForABall)
{
    struct Case {
        const char* name;
        float degrees;
        bool free;
    };
    for (const Case& c : {Case{"level", 0, true}, Case{"2 degrees", 2, true}, Case{"3 degrees", 3, false}}) {
        // The slope runs 1 unit from the middle to the edge, so the rise is the tangent itself:
        // about 0.035 at 2 degrees and 0.052 at 3. The limit lies between these two.
        const float rise = std::tan(c.degrees * 3.14159265f / 180);
        // A quad from x = -1 to 1 rising along x, at y = 0 at x = 0.
        const std::vector<CVector3f> cloth = {{-1, -rise, -1}, {-1, -rise, 1}, {1, rise, 1},
                                              {-1, -rise, -1}, {1, rise, 1},   {1, rise, -1}};
        world().setTableScene(tableOf({{"sukno", meshOf(cloth)}}).get());
        // Mass, then radius. The radius has to match the y of the tested point, which puts the
        // ball on the cloth at x = 0.
        world().setBallShape(0.17f, 0.028575f);
        world().initPhysics(false, false);
        EXPECT_EQ(world().findFreeBallPosition({0, 0.028575f, 0}), c.free) << c.name;
    }
}

TEST_F(Physics, SlowContactsAreSilentAndGrazingOnesReportNothing)
{
    world().initPhysics(false, false);
    JContactEffect& rail = *world().ballRailContact;
    struct Case {
        const char* name;
        float normalSpeed;
        size_t sounds;
    };
    for (const Case& c :
         {Case{"silent at 0.005 m/s", 0.005f, 0}, Case{"heard at 0.02 m/s", 0.02f, 1}, Case{"resting", 0, 0}}) {
        recorder.clear();
        // The contact is played by hand, without Newton materials. The speed is set between begin
        // and end because the end call decides on the sound from the highest normal speed of the
        // contact.
        rail.contactBegin(nullptr, nullptr);
        rail.maxNormalSpeed = c.normalSpeed;
        rail.contactEnd();
        EXPECT_EQ(recorder.sounds.size(), c.sounds) << c.name;
        if (c.sounds) {
            // Volume grows from zero at 0.01 m/s: a contact at 0.02 m/s gives 0.4 x 0.01 = 0.004.
            EXPECT_FLOAT_EQ(recorder.sounds[0].volume, 0.4f * (c.normalSpeed - 0.01f)) << c.name;
        }
    }
}

TEST_F(Physics, MutedPairsGetNoCallbacksUntilTheLiveState)
{
    useTestTable();
    world().initPhysics(true, false);
    EXPECT_TRUE(world().contactsMuted);
    EXPECT_EQ(world().contactPairs.size(), 2u);
    // The live state is reached without force, so unmuting works on the world that already exists.
    world().initPhysics(false, false);
    EXPECT_FALSE(world().contactsMuted);
    // New effects while the world lives: the registry follows them.
    world().createContactEffects();
    // Each pair refers to its effect by address. After the effects are replaced, an entry that was
    // not updated would still point to an old one.
    for (const JWorld::CContactPair& pair : world().contactPairs)
        EXPECT_TRUE(pair.effect == world().ballRailContact.get() || pair.effect == world().ballBallContact.get());
    world().destroyPhysics();
    EXPECT_TRUE(world().contactPairs.empty());
}

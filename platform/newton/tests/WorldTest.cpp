// Whole-world behaviour: a break runs to rest, repeats bit for bit, gives the same contacts from
// serialised trees; freezing and waking; the world's memory and objects.
#include "platform/newton/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Tk3D::Physics::Testing;

namespace {

// Plays whole shots and short scenes through the physics world and compares what comes out. For
// the breaks, runBreak builds a fresh world, hooks logProcess to the contacts of balls with balls
// and table, strikes the cue ball and gathers final states and the contact log, so two runs can be
// compared value by value. The later tests look at freezing, memory, step splitting and joint
// lifetime. They use counters and a probe kept in globals, which each test must set afresh before
// use.
struct ContactLog {
    std::vector<float> values;
};

// Called for each contact being processed, it appends eight floats: position, normal, normal speed
// and tangent speed along direction 0. Contacts are logged in the order they are processed, so a
// change of order shows up as a difference too.
int logProcess(const NewtonMaterial* material, const NewtonContact* contact)
{
    auto* log = static_cast<ContactLog*>(NewtonMaterialGetMaterialPairUserData(material));
    float p[3], n[3];
    NewtonMaterialGetContactPositionAndNormal(material, p, n);
    log->values.insert(log->values.end(),
                       {p[0], p[1], p[2], n[0], n[1], n[2], NewtonMaterialGetContactNormalSpeed(material, contact),
                        NewtonMaterialGetContactTangentSpeed(material, contact, 0)});
    // Nonzero accepts the contact; zero would discard it and change the shot being recorded.
    return 1;
}

struct BreakResult {
    std::vector<State> states;
    ContactLog contacts;
    int steps = 0;
    double seconds = 0;
    int pocketed = 0;
    bool resting = false;
};

BreakResult runBreak(const TableMesh& mesh, const std::vector<unsigned char>* stream = nullptr, float sideOffset = 0.3f)
{
    // Declared before the world because the materials keep a pointer to its contact log: the world
    // is destroyed first, while the log still exists.
    BreakResult r;
    PoolWorld pw(mesh, stream);
    for (int g = 0; g < 3; ++g)
        NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, pw.tableGroups[g], &r.contacts, nullptr, logProcess,
                                           nullptr);
    NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, pw.ballGroup, &r.contacts, nullptr, logProcess, nullptr);
    pw.rack();
    // The sideways part is small: over the 127 from cue ball to rack, 0.3 against 750 drifts about
    // 0.05, and the 2.0 used for the differing break about 0.34.
    const float v[3] = {sideOffset, 0, 750}, w[3] = {0, 0, 0};
    pw.strike(pw.balls[0], v, w);
    r.steps = pw.runShot(15);
    r.seconds = pw.simulatedSeconds;
    r.resting = pw.allResting();
    for (const Ball& b : pw.balls) {
        r.states.push_back(stateOf(b.body));
        r.pocketed += b.pocketed;
    }
    return r;
}

bool sameBits(const std::vector<State>& a, const std::vector<State>& b)
{
    // Compares bits, not values, so 0 and -0 count as different. This works because State is nine
    // floats with no padding between them.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(State)) == 0;
}

} // namespace

TEST(World, BreakComesToRestWithEveryBallOnTheClothOrPocketed)
{
    const BreakResult r = runBreak(makeTableMesh());
    EXPECT_TRUE(r.resting);
    // Less than the limit given to runShot, so the shot ended by itself and was not cut off.
    EXPECT_LT(r.seconds, 15.0);
    int moved = 0;
    for (size_t i = 0; i < r.states.size(); ++i) {
        const State& s = r.states[i];
        if (s.position[1] < -2 * kRadius)
            continue; // pocketed
        EXPECT_NEAR(s.position[1], kRadius, 0.01f * kRadius) << "ball " << i;
        EXPECT_LE(std::fabs(s.position[0]), kHalfWidth - kRadius + 0.05f) << "ball " << i;
        EXPECT_LE(std::fabs(s.position[2]), kHalfLength - kRadius + 0.05f) << "ball " << i;
        moved += std::fabs(s.position[2] - kHalfLength / 2) > 2 * kRadius;
    }
    EXPECT_GE(moved, 8); // the rack is broken up
}

TEST(World, BreakIsDeterministic)
{
    const TableMesh mesh = makeTableMesh();
    // Each run has its own world, so equality cannot come from state left over by the other.
    const BreakResult a = runBreak(mesh), b = runBreak(mesh);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_TRUE(sameBits(a.states, b.states));
    EXPECT_EQ(a.contacts.values, b.contacts.values);
    // And a different strike gives a different outcome.
    const BreakResult c = runBreak(mesh, nullptr, 2.0f);
    EXPECT_FALSE(sameBits(a.states, c.states));
}

TEST(World, SerialisedTreesGiveIdenticalContacts)
{
    const TableMesh mesh = makeTableMesh();
    std::vector<unsigned char> stream;
    {
        PoolWorld built(mesh);
        // Copied out so that the stream outlives the world that made it; that world is gone before
        // either break is run.
        stream = built.stream;
    }
    const BreakResult fromMesh = runBreak(mesh), fromStream = runBreak(mesh, &stream);
    // Two empty logs would be equal as well, so the comparison below means something only if
    // contacts were recorded.
    EXPECT_FALSE(fromMesh.contacts.values.empty());
    EXPECT_EQ(fromMesh.contacts.values, fromStream.contacts.values);
    EXPECT_TRUE(sameBits(fromMesh.states, fromStream.states));
}

TEST(World, FrozenBallIsWokenByATouch)
{
    PoolWorld pw(floorMesh());
    Ball& cue = pw.addBall(0, 0);
    Ball& target = pw.addBall(0, 30);
    EXPECT_EQ(NewtonBodyGetSleepingState(target.body), 1);
    // Rolling without sliding: a spin of v / R about x moves the ball's lowest point back at 200
    // while its centre goes forward at 200, so the point on the cloth is at rest.
    const float v[3] = {0, 0, 200}, w[3] = {200 / kRadius, 0, 0};
    pw.strike(cue, v, w);
    EXPECT_EQ(NewtonBodyGetSleepingState(cue.body), 0);
    // The balls touch when their centres are 2R = 5.715 apart, after the cue ball has travelled
    // about 24.3, some 0.12 s at this speed and well inside the limit.
    stepUntil(pw.world, 2, [&] { return NewtonBodyGetSleepingState(target.body) == 0; });
    EXPECT_EQ(NewtonBodyGetSleepingState(target.body), 0);
    // The wait ends as soon as the target is awake, so one more step is taken before its speed is
    // judged.
    NewtonUpdate(pw.world, 0.005f);
    EXPECT_GT(stateOf(target.body).velocity[2], 100.0f);
    // Both come to rest and freeze again.
    stepUntil(pw.world, 30, [&] { return NewtonBodyGetSleepingState(target.body) == 1; });
    EXPECT_EQ(NewtonBodyGetSleepingState(target.body), 1);
    EXPECT_EQ(NewtonBodyGetSleepingState(cue.body), 1);
    EXPECT_TRUE(pw.allResting());
}

TEST(World, FrozenBodyKeepsItsPlaceAndAVelocitySetWhileFrozen)
{
    PoolWorld pw(floorMesh());
    Ball& ball = pw.addBall(5, 5);
    const float v[3] = {0, 0, 100};
    NewtonBodySetVelocity(ball.body, v);
    NewtonUpdate(pw.world, 0.005f);
    // Exact equality on purpose: a frozen body is not moved at all, even with a velocity set.
    EXPECT_EQ(stateOf(ball.body).position[2], 5.0f);
    NewtonWorldUnfreezeBody(pw.world, ball.body);
    NewtonUpdate(pw.world, 0.005f);
    // The kept velocity acts once the ball is awake: 100 * 0.005 = 0.5 further along z. The
    // tolerance leaves room for one step of friction.
    EXPECT_NEAR(stateOf(ball.body).position[2], 5.5f, 0.01f);
}

TEST(World, FreezeThresholdsAreTheBodysOwn)
{
    PoolWorld pw(floorMesh());
    Ball& ball = pw.addBall(0, 0);
    float speed2, omega2;
    NewtonBodyGetFreezeTreshold(ball.body, &speed2, &omega2);
    EXPECT_FLOAT_EQ(speed2, 0.25f);
    EXPECT_FLOAT_EQ(omega2, 0.0625f);
    // The getter returns two values, so the last argument, 3, is not checked here.
    NewtonBodySetFreezeTreshold(ball.body, 1.0f, 2.0f, 3);
    NewtonBodyGetFreezeTreshold(ball.body, &speed2, &omega2);
    EXPECT_FLOAT_EQ(speed2, 1.0f);
    EXPECT_FLOAT_EQ(omega2, 2.0f);
}

namespace {

// Blocks now live, not bytes, as the free callback is given no size. Zero after a world is
// destroyed means that everything was returned.
int g_allocations = 0;
// When set, counts allocations alone. It never goes down, so it also reveals a block taken and
// given back within the watched stretch, which the live count would miss.
int* g_allocationCalls = nullptr;
void* countingAlloc(int size)
{
    ++g_allocations;
    if (g_allocationCalls)
        ++*g_allocationCalls;
    return std::malloc(static_cast<size_t>(size));
}
void countingFree(void* block)
{
    --g_allocations;
    std::free(block);
}

struct StepProbe {
    NewtonWorld* world = nullptr;
    std::vector<float> steps;
};
// Global because the force callback receives nothing but the body.
StepProbe g_probe;
void probeForce(const NewtonBody* body)
{
    g_probe.steps.push_back(NewtonGetTimeStep(g_probe.world));
    applyGravity(body);
}

} // namespace

TEST(World, MemoryComesFromTheWorldsCallbacksAndIsAllReturned)
{
    g_allocations = 0;
    NewtonWorld* world = NewtonCreate(countingAlloc, countingFree);
    EXPECT_GT(g_allocations, 0);
    NewtonCollision* sphere = NewtonCreateSphere(world, 1, 1, 1, nullptr);
    NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    const float quad[12] = {-10, 0, -10, -10, 0, 10, 10, 0, 10, 10, 0, -10};
    NewtonTreeCollisionAddFace(tree, 4, quad, 12, 7);
    NewtonTreeCollisionEndBuild(tree, 1);
    NewtonCreateBody(world, tree);
    NewtonBody* ball = NewtonCreateBody(world, sphere);
    // The inertia of a solid sphere, 0.4 * m * r * r, with mass and radius 1.
    NewtonBodySetMassMatrix(ball, 1, 0.4f, 0.4f, 0.4f);
    NewtonBodySetForceAndTorqueCallback(ball, applyGravity);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1};
    NewtonBodySetMatrix(ball, m);
    // Half a second in all. The drop from y = 3 to rest at y = 1 takes about 0.064 s, so the ball
    // has time to settle.
    for (int i = 0; i < 100; ++i)
        NewtonUpdate(world, 0.005f);
    NewtonReleaseCollision(world, sphere); // the body still holds it
    NewtonUpdate(world, 0.005f);
    float out[16];
    NewtonBodyGetMatrix(ball, out);
    // Resting one radius above the floor after the release shows that the shape still collides.
    EXPECT_NEAR(out[13], 1.0f, 0.01f);
    // The tree and both bodies were not released here, so the world has to free them itself for
    // the count to reach zero.
    NewtonDestroy(world);
    EXPECT_EQ(g_allocations, 0);
}

TEST(World, ARepeatedTrialAllocatesNothingAndRepeatsBitForBit)
{
    g_allocations = 0;
    std::vector<State> first, second;
    {
        PoolWorld pw(makeTableMesh(), nullptr, countingAlloc, countingFree);
        pw.rack();
        const float v[3] = {0.3f, 0, 750}, w[3] = {0, 0, 0};
        pw.strike(pw.balls[0], v, w);
        pw.runShot(15);
        for (const Ball& b : pw.balls)
            first.push_back(stateOf(b.body));
        pw.resetBalls();
        // Taken after the first shot and the reset, when the world's buffers have already grown to
        // what this shot needs.
        const int live = g_allocations;
        int calls = 0;
        g_allocationCalls = &calls;
        pw.strike(pw.balls[0], v, w);
        pw.runShot(15);
        // Cleared before the world is destroyed and before the local counter it points to goes out
        // of scope.
        g_allocationCalls = nullptr;
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(g_allocations, live);
        for (const Ball& b : pw.balls)
            second.push_back(stateOf(b.body));
    }
    EXPECT_EQ(g_allocations, 0);
    // Also shows that resetBalls leaves nothing of the first shot behind that could alter the
    // second.
    EXPECT_TRUE(sameBits(first, second));
}

TEST(World, LongUpdatesAreSplitByTheMinimumFrameRate)
{
    PoolWorld pw(floorMesh());
    NewtonSetMinimumFrameRate(pw.world, 100.0f);
    g_probe = StepProbe{pw.world, {}};
    Ball& ball = pw.addBall(0, 0, 10);
    NewtonBodySetForceAndTorqueCallback(ball.body, probeForce);
    // addBall leaves the ball frozen; it is woken so that it takes part in the update and its
    // force callback runs.
    NewtonWorldUnfreezeBody(pw.world, ball.body);
    NewtonUpdate(pw.world, 0.035f);
    // A minimum rate of 100 allows steps of at most 0.01 s. 0.035 / 0.01 = 3.5 rounds up to 4
    // equal steps of 0.00875 s, and the callback records one entry for each.
    ASSERT_EQ(g_probe.steps.size(), 4u);
    for (float s : g_probe.steps)
        EXPECT_FLOAT_EQ(s, 0.035f / 4);
}

TEST(World, JointGoesWithItsBody)
{
    PoolWorld pw(floorMesh());
    Ball& ball = pw.addBall(0, 0);
    ASSERT_NE(ball.joint->joint(), nullptr);
    NewtonDestroyBody(pw.world, ball.body);
    // Destroying the body takes the joint with it and clears the wrapper's pointer, but the
    // wrapper object itself remains and is deleted by hand below.
    EXPECT_EQ(ball.joint->joint(), nullptr);
    delete ball.joint;
    ball.joint = nullptr;
    // Removes the entry whose body and joint are gone. The reference ball points into this list
    // and must not be used after this.
    pw.balls.clear();
}

// Ball motion: resting height, restitution, sliding and rolling, spin effects, rolling resistance and
// fast balls against thin surfaces.
#include "platform/newton/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace Tk3D::Physics::Testing;

namespace {

// Slip speed of the contact point under the ball on a floor with normal +y.
float slipOf(const State& s)
{
    // v + w x (0, -R, 0)
    const float x = s.velocity[0] + s.omega[2] * kRadius;
    const float z = s.velocity[2] - s.omega[0] * kRadius;
    return std::sqrt(x * x + z * z);
}

} // namespace

TEST(BallPhysics, DroppedBallComesToRestAtItsRadius)
{
    PoolWorld pw(floorMesh());
    Ball& ball = pw.addBall(0, 0, 40);
    const float zero[3] = {0, 0, 0};
    pw.strike(ball, zero, zero);
    float highest = 0;
    bool bounced = false;
    float lastVy = 0;
    for (int i = 0; i < 1000; ++i) { // 5 s
        NewtonUpdate(pw.world, 0.005f);
        const State s = stateOf(ball.body);
        bounced = bounced || (lastVy < 0 && s.velocity[1] > 0);
        if (bounced)
            highest = std::max(highest, s.position[1]);
        lastVy = s.velocity[1];
    }
    const State s = stateOf(ball.body);
    EXPECT_TRUE(bounced);
    // Elasticity 0.5: the first bounce rises to about a quarter of the drop.
    EXPECT_NEAR(highest - kRadius, 0.25f * (40 - kRadius), 0.05f * (40 - kRadius));
    EXPECT_NEAR(s.position[1], kRadius, 0.01f * kRadius);
    EXPECT_EQ(NewtonBodyGetSleepingState(ball.body), 1);
    EXPECT_TRUE(pw.allResting());
}

TEST(BallPhysics, HeadOnHitLeavesTheStruckBallWithNearlyAllTheSpeed)
{
    PoolWorld pw(floorMesh());
    Ball& cue = pw.addBall(0, 0);
    Ball& object = pw.addBall(0, 2 * kRadius + 1.0f);
    const float v[3] = {0, 0, 300}, w[3] = {0, 0, 0};
    pw.strike(cue, v, w);
    float before = 0;
    stepUntil(pw.world, 1, [&] {
        const State o = stateOf(object.body);
        if (length3(o.velocity) == 0)
            before = length3(stateOf(cue.body).velocity);
        return length3(o.velocity) > 0;
    });
    const State c = stateOf(cue.body), o = stateOf(object.body);
    ASSERT_GT(before, 290.0f);
    EXPECT_GT(o.velocity[2], 0.98f * before);
    EXPECT_LT(std::fabs(c.velocity[2]), 0.02f * before);
    EXPECT_NEAR(o.velocity[0], 0, 1e-3f);
    // The balls touch, they do not overlap.
    EXPECT_GE(o.position[2] - c.position[2], 2 * kRadius - kRadius * 0.01f);
}

TEST(BallPhysics, CentreHitSlidesThenRollsAtFiveSevenths)
{
    for (bool withJoint : {false, true}) {
        PoolWorld pw(floorMesh());
        Ball& ball = pw.addBall(0, -400, kRadius, withJoint);
        const float v[3] = {0, 0, 250}, w[3] = {0, 0, 0};
        pw.strike(ball, v, w);
        float t = stepUntil(pw.world, 3, [&] { return slipOf(stateOf(ball.body)) < 0.5f; });
        ASSERT_LT(t, 3.0f);
        const State s = stateOf(ball.body);
        // Sliding lasts v0 / (3.5 mu g).
        EXPECT_NEAR(t, 250 / (3.5f * 0.1f * kGravity), withJoint ? 0.07f : 0.02f);
        // The joint's rolling resistance also acts while the ball slides: a few percent less.
        EXPECT_NEAR(s.velocity[2], 250 * 5.0f / 7.0f, (withJoint ? 0.05f : 0.01f) * 250 * 5.0f / 7.0f)
            << "joint " << withJoint;
        EXPECT_NEAR(s.position[1], kRadius, 0.01f * kRadius);
    }
}

TEST(BallPhysics, DrawFollowAndStun)
{
    // Backspin brings the cue ball back, topspin carries it on, a sliding hit stops it.
    const float spins[3] = {-3.0f, 1.0f, 0.0f};
    float after[3];
    for (int i = 0; i < 3; ++i) {
        PoolWorld pw(floorMesh());
        Ball& cue = pw.addBall(0, 0);
        pw.addBall(0, 20);
        const float speed = 300;
        const float v[3] = {0, 0, speed}, w[3] = {spins[i] * speed / kRadius, 0, 0};
        pw.strike(cue, v, w);
        stepUntil(pw.world, 2, [] { return false; });
        after[i] = stateOf(cue.body).position[2];
    }
    EXPECT_LT(after[0], -10.0f); // draw
    EXPECT_GT(after[1], 40.0f);  // follow
    EXPECT_GT(after[2], 12.0f);  // stun: stays near the contact point
    EXPECT_LT(after[2], 20.0f);
}

TEST(BallPhysics, SideSpinThrowsTheReboundOffACushion)
{
    float sideways[3];
    const float spins[3] = {-40.0f, 0.0f, 40.0f};
    for (int i = 0; i < 3; ++i) {
        PoolWorld pw(makeTableMesh());
        Ball& ball = pw.addBall(0, kHalfLength - 30);
        const float v[3] = {0, 0, 200}, w[3] = {200 / kRadius, spins[i], 0};
        pw.strike(ball, v, w);
        stepUntil(pw.world, 1, [&] { return stateOf(ball.body).velocity[2] < -50; });
        sideways[i] = stateOf(ball.body).velocity[0];
    }
    EXPECT_NEAR(sideways[1], 0, 1e-3f);
    // Friction at the cushion turns the spin's surface speed into a sideways push against it.
    EXPECT_GT(sideways[0], 5.0f);
    EXPECT_LT(sideways[2], -5.0f);
}

TEST(BallPhysics, RollingFrictionJointStopsARollingBall)
{
    PoolWorld pw(floorMesh());
    Ball& ball = pw.addBall(0, -400);
    const float v[3] = {0, 0, 60}, w[3] = {60 / kRadius, 0, 0};
    pw.strike(ball, v, w);
    const float t = stepUntil(pw.world, 30, [&] { return NewtonBodyGetSleepingState(ball.body) == 1; });
    EXPECT_LT(t, 30.0f);
    const State s = stateOf(ball.body);
    // Rolling resistance: a deceleration of A / (1.4 M R) = 2.38 R per second squared.
    const float a = kInertia * 800.0f / 96.0f / (1.4f * kMass * kRadius);
    EXPECT_NEAR(s.position[2] + 400, 60 * 60 / (2 * a), 0.1f * 60 * 60 / (2 * a));
    EXPECT_EQ(length3(s.velocity), 0.0f);
}

TEST(BallPhysics, SpinAboutTheVerticalDies)
{
    PoolWorld pw(floorMesh());
    Ball& ball = pw.addBall(0, 0);
    const float v[3] = {0, 0, 0}, w[3] = {0, 30, 0};
    pw.strike(ball, v, w);
    const float t = stepUntil(pw.world, 10, [&] { return NewtonBodyGetSleepingState(ball.body) == 1; });
    // B = 80 M against I = 0.4 M R^2: 30 rad/s stop in about 30 / (200 / R^2) seconds.
    EXPECT_NEAR(t, 30 / (200 / (kRadius * kRadius)), 0.15f);
    const State s = stateOf(ball.body);
    EXPECT_NEAR(s.position[0], 0, 0.01f);
    EXPECT_NEAR(s.position[2], 0, 0.01f);
}

TEST(BallPhysics, NoTunnellingThroughAThinWall)
{
    // A single vertical triangle across the path; the ball moves one radius and more per step.
    for (float speedInRadiiPerStep : {1.0f, 3.0f, 10.0f}) {
        TableMesh mesh = floorMesh();
        const float wall[9] = {-50, -10, 20, 50, -10, 20, 0, 60, 20};
        mesh.cushions.assign(wall, wall + 9);
        PoolWorld pw(mesh);
        Ball& ball = pw.addBall(0, 0);
        const float dt = 0.005f;
        const float v[3] = {0, 0, speedInRadiiPerStep * kRadius / dt}, w[3] = {0, 0, 0};
        pw.strike(ball, v, w);
        float maxZ = -1e9f, minVz = 0;
        for (int i = 0; i < 20; ++i) {
            NewtonUpdate(pw.world, dt);
            const State s = stateOf(ball.body);
            maxZ = std::max(maxZ, s.position[2]);
            minVz = std::min(minVz, s.velocity[2]);
        }
        EXPECT_LE(maxZ, 20 - kRadius + 0.02f) << speedInRadiiPerStep;
        EXPECT_LT(minVz, -0.5f * v[2]) << speedInRadiiPerStep; // it came back
    }
}

TEST(BallPhysics, BallLeavingTheWorldBoxIsFrozen)
{
    PoolWorld pw(floorMesh(50));
    Ball& ball = pw.addBall(0, 0, 100);
    const float zero[3] = {0, 0, 0}, v[3] = {0, 0, 2000};
    pw.strike(ball, v, zero);
    stepUntil(pw.world, 5, [] { return false; });
    EXPECT_EQ(NewtonBodyGetSleepingState(ball.body), 1);
    EXPECT_GT(stateOf(ball.body).position[2], 999.0f);
}

TEST(BallPhysics, JointRowTorqueIsBoundedByItsFriction)
{
    // A ball in the air: only the rolling-friction joint acts on its rotation, with the row's torque
    // limit A about a horizontal axis and B about the vertical.
    for (bool vertical : {false, true}) {
        PoolWorld pw(TableMesh{});
        Ball& ball = pw.addBall(0, 0, 500);
        const float v[3] = {0, 0, 0}, w[3] = {vertical ? 0.0f : 10.0f, vertical ? 10.0f : 0.0f, 0};
        pw.strike(ball, v, w);
        const int steps = vertical ? 50 : 100;
        for (int i = 0; i < steps; ++i)
            NewtonUpdate(pw.world, 0.005f);
        const State s = stateOf(ball.body);
        const float limit = vertical ? 80 * kMass : kInertia * 800.0f / 96.0f;
        EXPECT_NEAR(length3(s.omega), 10 - limit / kInertia * steps * 0.005f, 1e-3f) << vertical;
    }
}

namespace {

// A joint that sets its body's angular velocity from its callback and adds no row.
class OmegaSetter : public NewtonCustomJoint {
public:
    explicit OmegaSetter(const NewtonBody* body) : NewtonCustomJoint(1, body, nullptr) {}
    void submitConstraint() override
    {
        const float omega[3] = {0, 3, 0};
        NewtonBodySetOmega(m_body0, omega);
        ++calls;
    }
    int calls = 0;
};

} // namespace

TEST(BallPhysics, JointCallbackCanSetTheAngularVelocity)
{
    PoolWorld pw(TableMesh{});
    Ball& ball = pw.addBall(0, 0, 500, false);
    OmegaSetter setter(ball.body);
    NewtonUpdate(pw.world, 0.005f);
    EXPECT_EQ(setter.calls, 0); // frozen bodies are not stepped
    NewtonWorldUnfreezeBody(pw.world, ball.body);
    NewtonUpdate(pw.world, 0.005f);
    EXPECT_EQ(setter.calls, 1);
    EXPECT_EQ(stateOf(ball.body).omega[1], 3.0f);
}

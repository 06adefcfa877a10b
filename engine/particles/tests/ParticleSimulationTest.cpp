// The particle simulation with a seeded generator and a fake clock: emission rhythm, expiry in
// birth order, the draws per particle, start and stop, forces and drag, bounds, time scale.
#include "engine/particles/ParticleSimulation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "engine/core/Random.h"

using namespace Tk3D;

namespace {

// Drives a simulation with frames of a fixed length, as the engine's frame move does.
struct Frames {
    // The fixed seed makes each test's draws repeatable, and births come every 100 ms with a life
    // of 10,000 ms, so nothing dies during the short runs unless a test lowers lifeBase.
    CParticleSimulation sim;
    CEmitterSettings settings;
    int32_t clock = 0;

    Frames()
    {
        seedRandom(1234);
        settings.delay = 100.0f;
        settings.lifeBase = 10000;
    }
    // Moves the clock on before each step by the same frameMs, so the simulation sees an unbroken
    // row of frames; a test fakes a pause by adding to clock itself. Only the last frame's result
    // comes back, and zero frames give Running.
    CParticleSimulation::Step run(int frames, int32_t frameMs = 16)
    {
        CParticleSimulation::Step result = CParticleSimulation::Step::Running;
        for (int i = 0; i < frames; ++i) {
            clock += frameMs;
            result = sim.step(frameMs, clock, settings);
        }
        return result;
    }
    std::vector<int32_t> births() const
    {
        std::vector<int32_t> out;
        for (const CParticle& p : sim.particles)
            out.push_back(p.birth);
        return out;
    }
};

} // namespace

TEST(ParticleSimulation, OneBirthEvery100MillisecondsAt16MillisecondFrames)
{
    Frames f;
    // 63 frames of 16 ms reach 1008, so the births at 0, 100, ... 1000 make eleven. They carry
    // their exact emission times, not the frame times: the one at 100 is born in the frame from 96
    // to 112.
    f.run(63); // particle time 1008
    EXPECT_EQ(f.births(), (std::vector<int32_t>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(f.sim.nextEmit, 1100);
    EXPECT_EQ(f.sim.visibleCount, 11u);
    // A pause (no update in one clock step) does not make up the missed frames.
    f.clock += 500;
    // The clock jumps by 516 while the step is told 16, which marks the gap. The rhythm is
    // dropped, so the next birth is at 1008, where this frame starts, and not at the planned 1100.
    f.run(1);
    EXPECT_EQ(f.births().back(), 1008) << "emission starts again at the frame's start";
}

TEST(ParticleSimulation, TimeScaleRunsEverythingFaster)
{
    Frames f;
    f.sim.timeScale = 2.0f;
    f.settings.speed = 0.001f;
    // Births stay 100 particle milliseconds apart, which is 50 ms of local time here, so 1024
    // particle milliseconds again give eleven.
    f.run(32); // local 512, particle time 1024
    EXPECT_EQ(f.births().size(), 11u);
    EXPECT_EQ(f.births()[1], 100);
    // The first particle moved for 32 frames of 32 particle milliseconds each.
    EXPECT_NEAR(f.sim.particles.front().position.z, 0.001f * 32 * 32, 1e-4f);

    CParticleSimulation rescaled;
    // Changing the scale converts local time so that particle time stays nearly where it was: 1001
    // at scale 1 becomes 500 at scale 2, which is 1000.
    rescaled.localTime = 1001;
    rescaled.setTimeScale(2.0f);
    EXPECT_EQ(rescaled.localTime, 500) << "500.5 rounds to the even neighbour";
    EXPECT_EQ(rescaled.timeScale, 2.0f);
}

TEST(ParticleSimulation, EightDrawsPerParticleWithoutConeTenWithIt)
{
    for (float cone : {0.0f, 0.3f}) {
        Frames f;
        f.settings.halfCone = cone;
        // The counter is compared as a difference because it also holds earlier draws. Eleven
        // births cost 88 draws without a cone and 110 with one; a changed number per particle
        // would shift the values of all later particles.
        const uint64_t before = randomDrawCount();
        f.run(63);
        EXPECT_EQ(randomDrawCount() - before, 11u * (cone == 0.0f ? 8u : 10u)) << cone;
    }
}

TEST(ParticleSimulation, DrawOrderFillsEachField)
{
    Frames f;
    f.settings.halfWidth = 2.0f;
    f.settings.halfHeight = 3.0f;
    f.settings.speed = 0.5f;
    f.settings.speedVariation = 0.25f;
    f.settings.lifeVariation = 1000;
    f.settings.sizeBase = 1.0f;
    f.settings.sizeVariation = 0.5f;
    f.settings.rotationBase = 0.1f;
    f.settings.rotationVariation = 0.2f;
    f.settings.rotationSpeed = 0.01f;
    f.settings.rotationSpeedVariation = 0.02f;
    f.settings.transform = CMatrix::translation(10, 0, 0);

    seedRandom(99);
    // The eight raw values are drawn first, then the same seed is set again, so the step consumes
    // exactly these in the same order. The seed must be set after Frames is built, because its
    // constructor seeds too.
    int32_t r[8];
    for (int32_t& v : r)
        v = nextRandom();
    // Maps a draw to about -1 to 1, with 16383 as the middle: 0 gives -0.99997 and 32767 gives
    // 1.00003.
    auto u = [](int32_t v) { return float(v - 16383) * (2.0f / 32767.0f); };
    seedRandom(99);
    f.clock += 16;
    f.sim.step(16, f.clock, f.settings);
    ASSERT_EQ(f.sim.particles.size(), 1u);
    const CParticle& p = f.sim.particles.front();
    EXPECT_FLOAT_EQ(p.random, float(r[0]) * (1.0f / 32767.0f));
    const float vz = 0.5f + u(r[3]) * 0.25f;
    EXPECT_FLOAT_EQ(p.position.x, 10.0f + u(r[1]) * 2.0f);
    EXPECT_NEAR(p.position.z, vz * 16.0f, 1e-5f) << "moved by the whole frame of its birth";
    // The life variation is worked out in integers and cut towards zero. A draw of 20000 gives
    // 3617 * 1000 / 16383 = 220, so a particle born at 0 would die at 10220.
    EXPECT_EQ(p.death, 0 + 10000 + (r[4] - 16383) * 1000 / 16383);
    EXPECT_FLOAT_EQ(p.size, 1.0f + u(r[5]) * 0.5f);
    EXPECT_FLOAT_EQ(p.angle, 0.1f + u(r[6]) * 0.2f);
    EXPECT_FLOAT_EQ(p.angularSpeed, 0.01f + u(r[7]) * 0.02f);
}

TEST(ParticleSimulation, StartDelaysTheFirstBirthToTheFrameReachingIt)
{
    Frames f;
    f.sim.start = 1000;
    // 62 frames end at 992, still short of 1000. The frame that reaches the start emits from its
    // own beginning, so the birth time can lie up to one frame before the start.
    f.run(62); // particle time 992
    EXPECT_TRUE(f.sim.particles.empty());
    f.run(1); // 1008: emits from its prev, 992
    EXPECT_EQ(f.births(), std::vector<int32_t>{992});
}

TEST(ParticleSimulation, StopEndsEmissionAndFinishesAfterTheLastDeath)
{
    Frames f;
    f.sim.stop = 300;
    f.settings.lifeBase = 200;
    // Births fall at 0, 100 and 200; the one due at 300 meets the stop and is not made. With a
    // life of 200 the first two are gone by 304, and the last dies at exactly 400.
    f.run(19); // 304
    EXPECT_EQ(f.births(), (std::vector<int32_t>{200}));
    EXPECT_FALSE(f.sim.emitting) << "the next emission time reached the stop";
    EXPECT_EQ(f.run(5), CParticleSimulation::Step::Running); // 384
    EXPECT_EQ(f.run(1), CParticleSimulation::Step::Finished) << "400: the last one died";
    EXPECT_EQ(f.births().size(), 0u);
}

TEST(ParticleSimulation, ADeadParticleBehindALivingOlderOneIsKeptButNotMovedOrBounded)
{
    Frames f;
    // Emission is off so that only the two particles placed by hand take part. Expiry removes from
    // the front of the queue, so the younger one, dead at 10, stays behind the older one, which
    // lives until 1000.
    f.sim.emitting = false;
    CParticle older;
    older.death = 1000;
    older.size = 0.5f;
    CParticle younger;
    younger.position = CVector3f(50, 50, 50);
    younger.velocity = CVector3f(1, 0, 0);
    younger.death = 10;
    younger.size = 3.0f;
    f.sim.particles = {older, younger};
    f.run(1);
    EXPECT_EQ(f.sim.particles.size(), 2u);
    EXPECT_EQ(f.sim.visibleCount, 1u);
    EXPECT_EQ(f.sim.particles.back().position, CVector3f(50, 50, 50));
    // The bounds reach half the diagonal of the square beyond the particle, here 0.5 * sqrt(2) =
    // 0.707. Counting the dead one would stretch them past 50.
    const float m = std::sqrt(2.0f * 0.25f);
    EXPECT_FLOAT_EQ(f.sim.bounds.max.x, m);
    EXPECT_FLOAT_EQ(f.sim.bounds.min.y, -m);
}

TEST(ParticleSimulation, ForceAndDragMoveParticlesAForceBelowTheSmallestNormalFloatDoesNothing)
{
    // A delay of 1000 leaves one particle in the two frames, born at 0, so the results below are
    // for exactly 32 ms of motion.
    auto firstAfterTwoFrames = [](const CVector3f& force, float drag) {
        Frames f;
        f.settings.lifeBase = 100000;
        f.settings.delay = 1000.0f;
        f.settings.force = force;
        f.settings.drag = drag;
        f.run(2);
        return f.sim.particles.front();
    };
    const CParticle still = firstAfterTwoFrames(CVector3f(), 0.0f);
    EXPECT_EQ(still.velocity, CVector3f());
    const CParticle tiny = firstAfterTwoFrames(CVector3f(1e-19f, 0, 0), 0.0f);
    EXPECT_EQ(tiny.velocity, CVector3f()) << "1e-38 squared length is below the smallest normal float";
    EXPECT_EQ(tiny.position, still.position);

    const CParticle pushed = firstAfterTwoFrames(CVector3f(0.001f, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(pushed.velocity.x, 0.001f * 32);
    // Two frames: 0.5 F dt² each, plus the first frame's velocity carried through the second.
    EXPECT_FLOAT_EQ(pushed.position.x, 0.001f * (0.5f * 256 + 0.5f * 256 + 16 * 16));

    const CParticle dragged = firstAfterTwoFrames(CVector3f(0.001f, 0, 0), 0.01f);
    // Each frame adds the force first and then damps the sum by exp(-0.01 * 16) = 0.852: 0.016
    // becomes 0.01363, and 0.02963 becomes 0.02525.
    EXPECT_NEAR(dragged.velocity.x, (0.001f * 16 * std::exp(-0.16f) + 0.001f * 16) * std::exp(-0.16f), 1e-7f);
}

TEST(ParticleSimulation, MoreParticlesThanOneDrawBlockAllStayAlive)
{
    Frames f;
    f.settings.delay = 0.125f; // 128 per frame
    f.settings.lifeBase = 100000;
    // 40 frames of 128 births make 5,120, more than the 4,681 squares of one block. A birth due
    // exactly at a frame's end is left to the next frame, otherwise there would be one more.
    f.run(40);
    EXPECT_EQ(f.sim.particles.size(), 5120u);
    EXPECT_EQ(f.sim.visibleCount, 5120u);
}

TEST(ParticleSimulation, ZeroDelayEmitsNothingInsteadOfLoopingForever)
{
    Frames f;
    f.settings.delay = 0.0f;
    f.run(3);
    EXPECT_TRUE(f.sim.particles.empty());
    EXPECT_EQ(f.sim.visibleCount, 0u);
}

TEST(ParticleSimulation, RestartEmptiesForACopy)
{
    Frames f;
    f.run(10);
    f.sim.restart();
    EXPECT_TRUE(f.sim.particles.empty());
    EXPECT_EQ(f.sim.bounds, CParticleSimulation::initialBounds());
    EXPECT_EQ(f.sim.visibleCount, 0u);
    EXPECT_EQ(f.sim.lastEmitClock, -1);
    EXPECT_EQ(f.sim.localTime, 160) << "local time goes on";
}

TEST(ParticleQueue, WrapsAroundInBirthOrderAndKeepsItsRoom)
{
    CParticleQueue q;
    int32_t next = 0, oldest = 0;
    // Seven in and five out leave two more each round, so the queue ends with 100 particles,
    // births 250 to 349, after its ends have moved on many times.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 7; ++i)
            q.emplace_back().birth = next++;
        for (int i = 0; i < 5 && !q.empty(); ++i) {
            EXPECT_EQ(q.front().birth, oldest++);
            q.pop_front();
        }
    }
    ASSERT_EQ(q.size(), size_t(next - oldest));
    int32_t expected = oldest;
    for (const CParticle& p : q)
        EXPECT_EQ(p.birth, expected++);
    EXPECT_EQ(q.back().birth, next - 1);

    // At a steady rate the room stops growing.
    const size_t room = q.capacity();
    // The last round held 105 particles at its peak, so going from 100 to 101 and back needs no
    // new room.
    for (int i = 0; i < 1000; ++i) {
        q.emplace_back();
        q.pop_front();
    }
    EXPECT_EQ(q.capacity(), room);
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.capacity(), room);
}

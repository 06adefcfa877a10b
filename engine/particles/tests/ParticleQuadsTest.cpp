// The squares of particles: camera axes, farthest first, the four corners with their coordinates,
// growing, fading and turning, and blocks of the shared vertex buffer's size.
#include "engine/particles/ParticleQuads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tk3D;

namespace {

CParticle particleAt(const CVector3f& position, int32_t birth, int32_t death, float size = 1.0f)
{
    CParticle p;
    p.position = position;
    p.birth = birth;
    p.death = death;
    p.size = size;
    p.random = 0.25f;
    return p;
}

// Half the diagonal of a written square: its corner's distance from the particle.
float halfDiagonal(const CParticleVertex* quad, const CVector3f& centre)
{
    return (CVector3f(quad[0].x, quad[0].y, quad[0].z) - centre).length();
}

} // namespace

TEST(ParticleQuads, CameraAxesAndDepthFromTheToCameraMatrix)
{
    const CParticleCamera plain = CParticleCamera::fromToCamera(nullptr);
    EXPECT_EQ(plain.right, CVector3f(1, 0, 0));
    EXPECT_EQ(plain.depthOf(CVector3f(1, 2, 3)), 3.0f);

    // A camera 10 units back along +Z, turned a quarter about Y, scaled by 2.
    const CMatrix toCamera = CMatrix::rotationY(1.5707963f) * CMatrix::scaling(2, 2, 2) *
                             CMatrix::translation(0, 0, 10);
    const CParticleCamera c = CParticleCamera::fromToCamera(&toCamera);
    EXPECT_NEAR(c.right.length(), 1.0f, 1e-6f);
    EXPECT_NEAR(c.view.length(), 1.0f, 1e-6f);
    const CVector3f p(1, 2, 3);
    EXPECT_NEAR(c.depthOf(p), toCamera.transformCoord(p).z, 1e-5f);
    EXPECT_NEAR(c.right.dot(c.up), 0.0f, 1e-6f);
}

TEST(ParticleQuads, GathersTheLivingFarthestFirst)
{
    CParticleQueue ps = {particleAt({0, 0, 5}, 0, 100), particleAt({0, 0, 9}, 0, 10), particleAt({0, 0, 1}, 0, 100),
                         particleAt({0, 0, 7}, 0, 100)};
    for (int i = 0; i < 20; ++i)
        ps.push_back(particleAt({0, 0, float(i % 7) + 0.5f}, 0, 100));
    std::vector<CParticle*>& scratch = particleScratch();
    gatherFarthestFirst(ps, 50, CParticleCamera(), scratch);
    ASSERT_EQ(scratch.size(), 23u) << "the one dead at 10 is left out";
    EXPECT_EQ(scratch.front()->depth, 7.0f);
    for (size_t i = 1; i < scratch.size(); ++i)
        EXPECT_GE(scratch[i - 1]->depth, scratch[i]->depth) << i;
    const size_t capacity = scratch.capacity();
    gatherFarthestFirst(ps, 50, CParticleCamera(), scratch);
    EXPECT_EQ(scratch.capacity(), capacity) << "the scratch array keeps its room";
}

TEST(ParticleQuads, CornersCoordinatesAgeAndRandom)
{
    CParticle p = particleAt({1, 2, 3}, 100, 300, 0.5f);
    CParticle* list[] = {&p};
    CParticleVertex v[4];
    writeParticleQuads(list, 1, 150, CParticleSizing(), CParticleCamera(), v);
    // a = up + right, b = right - up, scaled by the size.
    const float expected[4][5] = {{1.5f, 2.5f, 3, 1, 0},
                                  {1.5f, 1.5f, 3, 1, 1},
                                  {0.5f, 1.5f, 3, 0, 1},
                                  {0.5f, 2.5f, 3, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].y, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].z, expected[k][2]) << k;
        EXPECT_EQ(v[k].u, expected[k][3]) << k;
        EXPECT_EQ(v[k].v, expected[k][4]) << k;
        EXPECT_FLOAT_EQ(v[k].age, 0.25f);
        EXPECT_EQ(v[k].random, 0.25f);
    }
}

TEST(ParticleQuads, GrowingFadingAndTurning)
{
    struct Case {
        const char* what;
        CParticleSizing sizing;
        int32_t birth, death, now;
        float factor; // of the full size
    } cases[] = {
        {"grown halfway", {500, 0}, 0, 10000, 250, 0.5f},
        {"fully grown", {500, 0}, 0, 10000, 600, 1.0f},
        {"100 ms before death, fading over 500", {0, 500}, 0, 1000, 900, 0.2f},
        {"both off", {0, 0}, 0, 1000, 1, 1.0f},
    };
    const float full = std::sqrt(2.0f) * 2.0f; // half diagonal of a square of half side 2
    for (const Case& c : cases) {
        CParticle p = particleAt({0, 0, 0}, c.birth, c.death, 2.0f);
        CParticle* list[] = {&p};
        CParticleVertex v[4];
        writeParticleQuads(list, 1, c.now, c.sizing, CParticleCamera(), v);
        EXPECT_NEAR(halfDiagonal(v, p.position), full * c.factor, 1e-5f) << c.what;
    }

    // A quarter turn about the view axis moves the first corner from (1, 1) to (-1, 1).
    CParticle p = particleAt({0, 0, 0}, 0, 1000, 1.0f);
    p.angle = 1.0f;
    p.angularSpeed = (1.5707963f - 1.0f) / 100.0f;
    CParticle* list[] = {&p};
    CParticleVertex v[4];
    writeParticleQuads(list, 1, 100, CParticleSizing(), CParticleCamera(), v);
    EXPECT_NEAR(v[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(v[0].y, 1.0f, 1e-5f);
}

TEST(ParticleQuads, BlocksOfTheSharedVertexBuffer)
{
    EXPECT_EQ(particlesPerBlock(524288), 4681u);
    EXPECT_EQ(kParticleQuadBytes, 112u);
}

// The smoke column's puffs: ages, opacity, size, the rise over a cycle and the shared quads.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/terrain/SmokePuffs.h"

namespace Tk3D::Terrain {
namespace {

struct PuffAtAge {
    int32_t age;
    float opacity;
    float halfSize;
};

TEST(SmokePuffs, OpacityAndSizeByAge)
{
    // The expected opacities fit a linear rise, 0.8 * age / 2000, followed from 2000 ms by 0.8 *
    // (1 - (age / 40000)²), which gives 0.798 there. The half size fits 0.5 + 0.039 per second
    // throughout.
    const PuffAtAge cases[] = {
        {0, 0.0f, 0.5f},
        {1999, 0.7996f, 0.577961f},
        {2000, 0.798f, 0.578f},
        {39999, 0.00004f, 2.059961f},
    };
    for (const PuffAtAge& c : cases) {
        SCOPED_TRACE(c.age);
        EXPECT_NEAR(smokePuffOpacity(c.age), c.opacity, 1e-5);
        EXPECT_NEAR(smokePuffHalfSize(c.age), c.halfSize, 1e-5);
        // The colour bits stay black, and the opacity is carried by the top byte alone.
        EXPECT_EQ(smokePuffColour(c.age) & 0x00FFFFFFu, 0u);
    }
    EXPECT_EQ(smokePuffColour(0), 0u);
    EXPECT_LT(smokePuffOpacity(1999), 0.8f);
    EXPECT_EQ(smokePuffColour(2000) >> 24, uint32_t(std::floor(0.798 * 255.0)));
}

TEST(SmokePuffs, ExactlyOneYoungPuffAtAnyTime)
{
    // The last time does not fit a signed 32-bit number, so it has to be reduced to the cycle
    // before it becomes an int32_t age.
    for (uint64_t now : {0ull, 1ull, 1999ull, 2000ull, 39999ull, 40000ull, 123457ull, 4000000007ull}) {
        SCOPED_TRACE(now);
        int young = 0;
        for (int i = 0; i < kSmokePuffCount; ++i) {
            const int32_t age = smokePuffAge(now, i);
            EXPECT_GE(age, 0);
            EXPECT_LT(age, kSmokeCycleMs);
            // Exactly one puff younger than the spacing means that the puffs follow each other
            // evenly, without gaps or doubles, also where the cycle wraps.
            young += age < kSmokePuffSpacingMs;
        }
        EXPECT_EQ(young, 1);
    }
}

TEST(SmokePuffs, ColumnRisesAndDriftsOverACycle)
{
    const CVector3f start = smokePuffPosition(0, 0);
    const CVector3f end = smokePuffPosition(0, kSmokeCycleMs);
    EXPECT_EQ(start, CVector3f());
    EXPECT_NEAR(end.y - start.y, 7.5f, 1e-4);
    EXPECT_NEAR(end.x, 10.0f, 0.001f);
    // Each puff may stray sideways from the common drift, but by no more than 2 units at the end.
    for (int i = 0; i < kSmokePuffCount; ++i)
        EXPECT_NEAR(smokePuffPosition(i, kSmokeCycleMs).x, 10.0f, 2.0f) << i;
}

TEST(SmokePuffs, BufferHoldsSortedFacingQuadsInsideItsBox)
{
    CSmokePuffBuffer buffer;
    const CMatrix world = CMatrix::translation(0, 0, 5);
    const CMatrix fromCamera = CMatrix::rotationY(0.3f);
    buffer.build(12345, &world, &fromCamera);
    ASSERT_TRUE(buffer.isBuilt());

    const CVector3f axis{fromCamera._31, fromCamera._32, fromCamera._33};
    for (int q = 0; q < kSmokePuffCount; ++q) {
        // The vertices are stored in drawing order, so quad q belongs to puff order()[q], not to
        // puff q.
        const int k = buffer.order()[size_t(q)];
        const CSmokePuff& puff = buffer.puffs()[size_t(k)];
        if (q > 0) {
            // Depth may not grow along the order: the farthest puff comes first, as blending
            // needs.
            EXPECT_LE(puff.depth, buffer.puffs()[size_t(buffer.order()[size_t(q - 1)])].depth);
        }
        // Depth includes the world matrix's shift of 5, whereas the vertex positions stay in the
        // puffs' own space.
        EXPECT_FLOAT_EQ(puff.depth, puff.position.z + 5);
        const CSmokeVertex* quad = &buffer.vertices()[size_t(4 * q)];
        const float s = smokePuffHalfSize(puff.age);
        CVector3f centre;
        for (int c = 0; c < 4; ++c) {
            centre += quad[c].position;
            EXPECT_EQ(quad[c].colour, smokePuffColour(puff.age));
            // Each corner lies in the plane across the view axis, within the half-diagonal.
            const CVector3f d = quad[c].position - puff.position;
            EXPECT_NEAR(d.dot(axis), 0.0f, 1e-4);
            // A corner of a square with half size s is √2 * s from its centre.
            EXPECT_LE(d.length(), std::sqrt(2.0f) * s + 1e-4f);
            EXPECT_TRUE(buffer.box().contains(quad[c].position));
        }
        centre *= 0.25f;
        EXPECT_NEAR((centre - puff.position).length(), 0.0f, 1e-4);
        EXPECT_EQ(quad[0].u, 0);
        EXPECT_EQ(quad[1].u, 1);
        EXPECT_EQ(quad[2].v, 1);
        EXPECT_EQ(quad[3].u, 0);
        EXPECT_EQ(quad[3].v, 1);
    }
    buffer.invalidate();
    EXPECT_FALSE(buffer.isBuilt());
}

} // namespace
} // namespace Tk3D::Terrain

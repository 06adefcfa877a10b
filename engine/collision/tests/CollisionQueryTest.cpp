/*
 * Tests the collision query from the inside out: the hull test on two convex hulls, the hemisphere
 * test it relies on, the box test that filters pairs beforehand, the whole query on two
 * geometries, and finally the contact details and keys. A pair state carries a direction and a
 * simplex from one test of a pair to the next, and the context keeps such states in its pair cache
 * together with the stamp of the last contact. Results therefore depend on earlier queries with
 * the same context.
 */
#include "engine/collision/CollisionQuery.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/HullTest.h"
#include "engine/collision/tests/CollisionBlockWriter.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

using Box = std::pair<CVector3f, CVector3f>;

const Box kUnit{{0, 0, 0}, {1, 1, 1}};

// The geometry's nodes refer to its own hulls, so handing it over by value relies on those links
// being kept when it is moved.
CCollisionGeometry geometry(const std::vector<Box>& boxes, const std::vector<uint32_t>& masks)
{
    CCollisionGeometry g;
    g.read(writeBlock(boxesBlock(boxes, masks)));
    return g;
}

CCollisionConvex cube(const CVector3f& lo, float size, uint32_t mask = 1)
{
    return {mask, boxCorners(lo, lo + CVector3f(size, size, size)), {}};
}

// Stand-ins for the collision objects that records name; only their addresses matter.
int g_objects[2];
JCollisionObject* objectA()
{
    return reinterpret_cast<JCollisionObject*>(&g_objects[0]);
}
JCollisionObject* objectB()
{
    return reinterpret_cast<JCollisionObject*>(&g_objects[1]);
}

struct Scene {
    CCollisionGeometry a, b;
    CMatrix worldA, worldB;

    // The sides point at this scene's geometries, so the scene has to outlive the call. Contacts
    // also name hulls by address and are useful only while the scene exists.
    uint32_t collide(collisionQueryContext& ctx) const
    {
        const CCollisionSide sa{objectA(), &a, worldA}, sb{objectB(), &b, worldB};
        // The last argument takes B's coordinates to the world and from there into A's. With A at
        // x = 10 and B at 10.5 it would be a shift of 0.5; the scenes below leave A at the
        // identity, so it equals B's own matrix.
        return collideGeometry(ctx, sa, sb, worldB * rigidInverse(worldA));
    }
};

} // namespace

// The cubes coincide exactly, so only the masks can give zero: 1 and 2 have no common bit.
TEST(HullTest, MasksSharingNoBitNeverIntersect)
{
    CPairState state;
    const CCollisionConvex a = cube({0, 0, 0}, 1, 1), b = cube({0, 0, 0}, 1, 2);
    EXPECT_EQ(hullTest(collisionWork(), state, a, b, CMatrix(), CMatrix()), 0u);
}

TEST(HullTest, GapAlongXSeparatesInTheFirstIteration)
{
    CPairState state;
    CCollisionWork& work = collisionWork();
    const CCollisionConvex a = cube({0, 0, 0}, 1), b = cube({2, 0, 0}, 1);
    EXPECT_EQ(hullTest(work, state, a, b, CMatrix(), CMatrix()), 0u);
    EXPECT_TRUE(work.directions.empty()); // no direction was ever tried past the first
    // The direction that separated the hulls stays in the pair state, where a later test of the
    // same pair can start from it.
    EXPECT_EQ(state.direction, CVector3f(1, 0, 0));
}

// The only gap is along y, from 1 to 1.5. None of the starting directions points that way, and the
// last is a zero vector, which gives no direction at all.
TEST(HullTest, SeparationIsFoundFromAnyWarmStart)
{
    const CCollisionConvex a = cube({0, 0, 0}, 1), b = cube({0, 1.5f, 0.2f}, 1);
    for (const CVector3f& start : {CVector3f(1, 0, 0), CVector3f(-1, 0, 0), CVector3f(0, 0, 1), CVector3f()}) {
        CPairState state;
        state.direction = start;
        EXPECT_EQ(hullTest(collisionWork(), state, a, b, CMatrix(), CMatrix()), 0u);
    }
}

TEST(HullTest, OverlappingCubesIntersectUnderTransforms)
{
    // The expected value 1 below is the common part of the masks 1 and 3.
    const CCollisionConvex a = cube({0, 0, 0}, 1, 1), b = cube({0, 0, 0}, 1, 3);
    struct Case {
        const char* name;
        CMatrix tb;
        uint32_t expected;
    };
    // In the second case B's own origin corner lands at (0.6, 0.1, 0.3), inside A. In the third
    // its lowest x is 2.5 - sin(0.7), about 1.86, beyond A's side at 1. In the last the gap is
    // only 0.01 along z.
    const Case cases[] = {
        {"offset half", CMatrix::translation(0.5f, 0.3f, 0.2f), 1},
        {"rotated inside", CMatrix::rotationZ(0.7f) * CMatrix::translation(0.6f, 0.1f, 0.3f), 1},
        {"rotated apart", CMatrix::rotationZ(0.7f) * CMatrix::translation(2.5f, 0.1f, 0.3f), 0},
        {"above", CMatrix::translation(0.2f, 0.2f, 1.01f), 0},
    };
    for (const Case& c : cases) {
        CPairState state;
        EXPECT_EQ(hullTest(collisionWork(), state, a, b, CMatrix(), c.tb), c.expected) << c.name;
    }
}

TEST(HullTest, HemisphereTestKeepsADirectionInsideTheHemisphere)
{
    // The third direction turns away from the kept middle of the first two but still fits with them.
    CCollisionWork work;
    // Against the middle of the first two, (0.707, 0.707, 0), this direction has a dot product of
    // about -0.35, so the kept direction has to move before all three can fit.
    const CVector3f third = CVector3f(-0.2f, -0.3f, 0.93f).normalized();
    EXPECT_TRUE(hemisphereTest(work, CVector3f(1, 0, 0)));
    EXPECT_TRUE(hemisphereTest(work, CVector3f(0, 1, 0)));
    EXPECT_TRUE(hemisphereTest(work, third));
    const CVector3f kept = work.keptDirection;
    EXPECT_NEAR(kept.length(), 1.0f, 1e-5f);
    EXPECT_GT(kept.dot(CVector3f(1, 0, 0)), 0.0f);
    EXPECT_GT(kept.dot(CVector3f(0, 1, 0)), 0.0f);
    EXPECT_NEAR(kept.dot(third), 0.0f, 1e-5f); // it lies on the rim of the newest direction
}

// No vector can have a positive dot product with a direction and with its opposite. Likewise a
// vector that is positive against all three axes has only positive components, so its dot product
// with (-1, -1, -1) is negative and the fourth direction closes the set.
TEST(HullTest, HemisphereTestReportsDirectionsThatSurroundTheOrigin)
{
    CCollisionWork opposite;
    EXPECT_TRUE(hemisphereTest(opposite, CVector3f(0, 0, 1)));
    EXPECT_FALSE(hemisphereTest(opposite, CVector3f(0, 0, -1)));

    CCollisionWork closed;
    for (const CVector3f& d : {CVector3f(1, 0, 0), CVector3f(0, 1, 0), CVector3f(0, 0, 1)})
        EXPECT_TRUE(hemisphereTest(closed, d));
    EXPECT_FALSE(hemisphereTest(closed, CVector3f(-1, -1, -1).normalized()));
}

TEST(BoxTest, TouchingBoxesOverlapAndSeparatedOnesDoNot)
{
    const CVector3f lo(0, 0, 0), hi(1, 1, 1);
    // Boxes that meet at exactly x = 1 count as overlapping, so the box test may pass pairs that
    // only touch; a gap of 0.001 is already enough to reject.
    EXPECT_TRUE(boxesOverlap(lo, hi, CMatrix(), lo, hi, CMatrix::translation(1, 0, 0)));
    EXPECT_FALSE(boxesOverlap(lo, hi, CMatrix(), lo, hi, CMatrix::translation(1.001f, 0, 0)));
    EXPECT_TRUE(boxesOverlap(lo, hi, CMatrix::translation(5, 5, 5), lo, hi, CMatrix::translation(5.5f, 5, 5)));
    // Rotated 45 degrees about z: the corner reaches sqrt(2)/2 past the centre.
    const CMatrix turned = CMatrix::translation(-0.5f, -0.5f, 0) * CMatrix::rotationZ(0.785398f);
    EXPECT_TRUE(boxesOverlap(lo, hi, CMatrix(), lo, hi, turned * CMatrix::translation(1.65f, 0.5f, 0)));
    EXPECT_FALSE(boxesOverlap(lo, hi, CMatrix(), lo, hi, turned * CMatrix::translation(1.75f, 0.5f, 0)));
}

TEST(CollisionQuery, OverlappingCubesGiveOneRecord)
{
    Scene s{geometry({kUnit}, {1}), geometry({kUnit}, {3}), CMatrix(), CMatrix::translation(0.5f, 0.5f, 0.5f)};
    collisionQueryContext ctx;
    ctx.queryStamp = 5;
    EXPECT_EQ(s.collide(ctx), 1u);
    ASSERT_EQ(ctx.results.size(), 1u);
    const CCollisionContact& r = ctx.results[0];
    EXPECT_EQ(r.objectA, objectA());
    EXPECT_EQ(r.objectB, objectB());
    EXPECT_EQ(r.hullA, &s.a.hulls()[0]);
    EXPECT_EQ(r.hullB, &s.b.hulls()[0]);
    EXPECT_GE(r.depth, 0.0f);
    EXPECT_TRUE(std::isfinite(r.pointA.x) && std::isfinite(r.pointB.x) && std::isfinite(r.normal.x));
    // The one pair of hulls that was tested leaves one entry in the cache.
    EXPECT_EQ(ctx.pairCache.size(), 1u);
}

TEST(CollisionQuery, SeparatedCubesGiveNothing)
{
    Scene s{geometry({kUnit}, {1}), geometry({kUnit}, {1}), CMatrix(), CMatrix::translation(2, 0, 0)};
    collisionQueryContext ctx;
    EXPECT_EQ(s.collide(ctx), 0u);
    EXPECT_TRUE(ctx.results.empty());
    EXPECT_TRUE(ctx.pairCache.empty()); // the boxes already keep the hulls apart
}

// Details are worked out only when a contact begins; a contact that continues from the previous
// stamp gets depth -1. Stamp 5 is new, 6 continues it, 7 misses, and 8 is new again because the
// run was broken.
TEST(CollisionQuery, ContactStampsDecideWhenDetailsAreComputed)
{
    Scene s{geometry({kUnit}, {1}), geometry({kUnit}, {1}), CMatrix(), CMatrix::translation(0.5f, 0, 0)};
    collisionQueryContext ctx;
    struct Pass {
        uint32_t stamp;
        bool touching;
        bool details;
    };
    const Pass passes[] = {{5, true, true}, {6, true, false}, {7, false, false}, {8, true, true}};
    for (const Pass& p : passes) {
        ctx.queryStamp = p.stamp;
        // Only the results are cleared between passes. The pair cache must stay, since it is what
        // remembers the last contact.
        ctx.results.clear();
        s.worldB = CMatrix::translation(p.touching ? 0.5f : 3.0f, 0, 0);
        EXPECT_EQ(s.collide(ctx) != 0, p.touching) << p.stamp;
        if (!p.touching)
            continue;
        ASSERT_EQ(ctx.results.size(), 1u);
        EXPECT_EQ(ctx.results[0].depth != -1.0f, p.details) << p.stamp;
        EXPECT_EQ(ctx.pairCache.begin()->second.contactStamp, p.stamp);
    }
}

TEST(CollisionQuery, FirstContactFlagGivesOneRecordPerQuery)
{
    // The boxes are stacked with offsets of at most 0.2 along z and the geometries lie 0.3 apart
    // along x, so each of the 3 x 3 hull pairs overlaps.
    const std::vector<Box> three{kUnit, {{0, 0, 0.1f}, {1, 1, 1.1f}}, {{0, 0, 0.2f}, {1, 1, 1.2f}}};
    Scene s{geometry(three, {1, 1, 1}), geometry(three, {1, 1, 1}), CMatrix(), CMatrix::translation(0.3f, 0, 0)};
    collisionQueryContext ctx;
    EXPECT_NE(s.collide(ctx), 0u);
    EXPECT_EQ(ctx.results.size(), 9u);

    ctx.results.clear();
    ctx.firstContact = true;
    EXPECT_NE(s.collide(ctx), 0u);
    EXPECT_EQ(ctx.results.size(), 1u);
    EXPECT_NE(s.collide(ctx), 0u); // the record of the previous query does not stop this one
    EXPECT_EQ(ctx.results.size(), 2u);
}

// Both limits restrict what is stored and not what is tested. Of the nine contacts four are kept
// and 9 - 4 = 5 are counted as dropped; pairs beyond the two cached ones still contribute to the
// result.
TEST(CollisionQuery, ResultsAndCacheAreBounded)
{
    const std::vector<Box> three{kUnit, {{0, 0, 0.1f}, {1, 1, 1.1f}}, {{0, 0, 0.2f}, {1, 1, 1.2f}}};
    Scene s{geometry(three, {1, 1, 1}), geometry(three, {1, 1, 1}), CMatrix(), CMatrix::translation(0.3f, 0, 0)};
    collisionQueryContext ctx;
    ctx.maxResults = 4;
    ctx.maxPairs = 2;
    EXPECT_EQ(s.collide(ctx), 1u); // every pair is still tested and reported in the result mask
    EXPECT_EQ(ctx.results.size(), 4u);
    EXPECT_EQ(ctx.droppedResults, 5u);
    EXPECT_EQ(ctx.pairCache.size(), 2u);
}

// An empty geometry has no root, so the query must end before it looks at any node.
TEST(CollisionQuery, EmptyGeometryCollidesWithNothing)
{
    Scene s{CCollisionGeometry(), geometry({kUnit}, {1}), CMatrix(), CMatrix()};
    collisionQueryContext ctx;
    EXPECT_EQ(s.collide(ctx), 0u);
    EXPECT_TRUE(ctx.results.empty());
}

TEST(ContactDetails, FieldsAreSetForAFreshAndAStaleSimplex)
{
    const CCollisionConvex a = cube({0, 0, 0}, 1), b = cube({0, 0, 0}, 1);
    const CMatrix wa = CMatrix::translation(10, 0, 0), wb = CMatrix::translation(10.9f, 0.2f, 0.1f);
    CPairState states[2];
    // The mask marks all four simplex slots as used, while 400 and -3 lie outside the eight
    // vertices of a cube. Using them as they stand would read outside the vertex array.
    states[1].simplexMask = 0xF; // names vertices a smaller hull once had
    states[1].simplexA[0] = 400;
    states[1].simplexB[1] = -3;
    for (CPairState& state : states) {
        CCollisionContact c;
        // Starting from NaN exposes a vector that is never written: a NaN or an infinity in any
        // component makes the sums below non-finite.
        c.pointA = c.pointB = c.normal = CVector3f(NAN, NAN, NAN);
        contactDetails(collisionWork(), state, a, b, wa, wb, c);
        EXPECT_GE(c.depth, 0.0f);
        EXPECT_LT(c.depth, 1.0f);
        EXPECT_TRUE(std::isfinite(c.pointA.x + c.pointA.y + c.pointA.z));
        EXPECT_TRUE(std::isfinite(c.pointB.x + c.pointB.y + c.pointB.z));
        EXPECT_TRUE(std::isfinite(c.normal.x + c.normal.y + c.normal.z));
        for (int s = 0; s < 4; ++s) {
            // The state is kept for the next test of the pair, so the slots it marks as used must
            // name existing vertices again.
            if (state.simplexMask >> s & 1) {
                EXPECT_LT(state.simplexA[s], 8);
                EXPECT_GE(state.simplexB[s], 0);
            }
        }
    }
}

TEST(ContactDetails, NormalPointsFromAToBAndDepthIsTheGap)
{
    // B's bottom face meets A's top face; the nearest features are A's top and B's bottom.
    const CCollisionConvex a = cube({0, 0, 0}, 1), b = cube({0, 0, 0}, 1);
    // B's bottom lies at z = 0.999, just 0.001 below A's top.
    const CMatrix wa, wb = CMatrix::translation(0.25f, 0.25f, 0.999f);
    CPairState state;
    CCollisionContact c;
    contactDetails(collisionWork(), state, a, b, wa, wb, c);
    EXPECT_LT(c.depth, 0.01f);
    // The contact points are in the coordinates of their own hulls. B's matrix takes its point to
    // the world, which here is also A's space because A's matrix is the identity.
    const CVector3f bInA = wb.transformCoord(c.pointB);
    EXPECT_GE(c.normal.dot(bInA - c.pointA), 0.0f);
}

// Hulls and objects are swapped together, so both keys describe the same pair. They must be equal,
// hash alike and not order one before the other, or a pair would be stored twice.
TEST(ContactKey, OrderOfHullsAndObjectsDoesNotMatter)
{
    int h[2] = {}, o[2] = {};
    const CContactKey k1(&h[0], &h[1], &o[0], &o[1]), k2(&h[1], &h[0], &o[1], &o[0]);
    EXPECT_EQ(k1, k2);
    EXPECT_EQ(CContactKeyHash()(k1), CContactKeyHash()(k2));
    EXPECT_FALSE(k1 < k2);
}

#include "engine/scene/Bounds.h"

#include <gtest/gtest.h>

using namespace Tk3D;

namespace {

const CBoundingBoxf kUnit({0, 0, 0}, {1, 1, 1});

} // namespace

TEST(BoundingBox, ContainsIsExclusiveOnTheMaxSide)
{
    EXPECT_TRUE(kUnit.contains({0, 0, 0}));
    EXPECT_FALSE(kUnit.contains({1, 1, 1}));
    EXPECT_FALSE(kUnit.contains({0.5f, 1, 0.5f}));
    EXPECT_TRUE(kUnit.contains({0.5f, 0.999f, 0.5f}));
}

TEST(BoundingBox, EmptyBoxRules)
{
    CBoundingBoxf box = kUnit;
    box.merge(CBoundingBoxf::empty());
    EXPECT_EQ(box, kUnit);
    CBoundingBoxf point;
    EXPECT_FALSE(point.isNonEmpty());
    point.extend({2, 3, 4});
    EXPECT_EQ(point, CBoundingBoxf({2, 3, 4}, {2, 3, 4}));
    EXPECT_TRUE(point.isNonEmpty());
}

TEST(BoundingBox, ExtendByTransformedBox)
{
    CBoundingBoxf box;
    box.extendByTransformedBox(kUnit, CMatrix::scaling(2, 1, 1) * CMatrix::translation(-1, 0, 5));
    EXPECT_EQ(box, CBoundingBoxf({-1, 0, 5}, {1, 1, 6}));
}

// A turned box grows to hold its corners; an empty box stays empty under any matrix.
TEST(BoundingBox, TransformedBox)
{
    const CBoundingBoxf turned = transformedBox(kUnit, CMatrix::rotationY(0.78539816f));
    EXPECT_NEAR(turned.min.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.max.x, 1.41421356f, 1e-6f);
    EXPECT_NEAR(turned.min.z, -0.70710678f, 1e-6f);
    EXPECT_NEAR(turned.max.z, 0.70710678f, 1e-6f);
    EXPECT_EQ(turned.min.y, 0.0f);
    EXPECT_EQ(turned.max.y, 1.0f);
    EXPECT_EQ(transformedBox(CBoundingBoxf::empty(), CMatrix::translation(0, 3, 0)), CBoundingBoxf::empty());
}

TEST(BoundingBox, SegmentTable)
{
    struct Case {
        CVector3f a, b;
        bool hit;
        float t;
        CVector3f normal;
    };
    const Case cases[] = {
        {{-2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true, 0.5f, {-1, 0, 0}},   // through the min x face
        {{3, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, true, 0.5f, {1, 0, 0}},    // through the max x face
        {{0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}, true, 0.5f, {0, -1, 0}},   // y axis
        {{0.5f, 0.5f, 3}, {0.5f, 0.5f, 0}, true, 2.0f / 3, {0, 0, 1}}, // max z face
        {{-2, 3, 0.5f}, {2, 3, 0.5f}, false, 0, {}},                   // passes above
        {{-2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, false, 0, {}},            // stops short
        {{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, false, 0, {}},        // starts inside
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, false, 0, {}},        // no direction
        {{-1, 1, 0.5f}, {1, 1, 0.5f}, true, 0.5f, {-1, 0, 0}},         // along the top edge (inclusive)
    };
    for (const Case& c : cases) {
        float t = -1;
        CVector3f normal;
        EXPECT_EQ(kUnit.intersectSegment(c.a, c.b, &t, &normal), c.hit) << c.a.x << "," << c.a.y << "," << c.a.z;
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-6f);
            EXPECT_EQ(normal, c.normal);
        }
    }
    EXPECT_TRUE(kUnit.intersectSegment({-2, 0.5f, 0.5f}, {2, 0.5f, 0.5f})); // outputs optional
}

TEST(BoundingPolytope, PlanesOfABoxInOrder)
{
    JBoundingPolytope p(CBoundingBoxf({1, 2, 3}, {4, 5, 6}));
    ASSERT_EQ(p.planes().size(), 6u);
    EXPECT_EQ(p.planes()[0], CVector4f(1, 0, 0, -1));
    EXPECT_EQ(p.planes()[1], CVector4f(-1, 0, 0, 4));
    EXPECT_EQ(p.planes()[2], CVector4f(0, 1, 0, -2));
    EXPECT_EQ(p.planes()[3], CVector4f(0, -1, 0, 5));
    EXPECT_EQ(p.planes()[4], CVector4f(0, 0, 1, -3));
    EXPECT_EQ(p.planes()[5], CVector4f(0, 0, -1, 6));
}

TEST(BoundingPolytope, BoxTestTable)
{
    JBoundingPolytope p(CBoundingBoxf({0, 0, 0}, {10, 10, 10}));
    struct Case {
        CBoundingBoxf box;
        unsigned planeMask;
        bool inside;
        unsigned outputMask;
    };
    const Case cases[] = {
        {{{1, 1, 1}, {2, 2, 2}}, 0x3F, true, 0},          // wholly inside every plane
        {{{-1, 1, 1}, {2, 2, 2}}, 0x3F, true, 0x01},      // straddles min x
        {{{-5, 1, 1}, {0, 2, 2}}, 0x3F, false, 0},        // far corner exactly on min x: outside
        {{{-5, 1, 1}, {-1, 2, 2}}, 0x3E, true, 0},        // min x not selected: passes the others
        {{{11, 1, 1}, {12, 2, 2}}, 0x3F, false, 0},       // beyond max x
        {{{-1, -1, -1}, {11, 11, 11}}, 0x3F, true, 0x3F}, // encloses the volume
        {{{50, 50, 50}, {60, 60, 60}}, 0, true, 0},       // nothing to test
    };
    for (const Case& c : cases) {
        unsigned out = 0xDEAD;
        EXPECT_EQ(p.testBox(c.box, c.planeMask, &out), c.inside);
        if (c.inside) {
            EXPECT_EQ(out, c.outputMask);
        }
        EXPECT_EQ(p.testBox(c.box, c.planeMask), c.inside);
    }
}

TEST(BoundingPolytope, TransformedPlanesFollowTheFrame)
{
    // The unit box polytope moved by +5 in x: a point at x = 5.5 is inside.
    JBoundingPolytope p(kUnit);
    const CMatrix toLocal = CMatrix::translation(-5, 0, 0); // maps the new space to the box's space
    p.transformPlanes(toLocal.transposed());
    EXPECT_TRUE(p.testBox(CBoundingBoxf({5.4f, 0.4f, 0.4f}, {5.6f, 0.6f, 0.6f}), 0x3F));
    EXPECT_FALSE(p.testBox(CBoundingBoxf({0.4f, 0.4f, 0.4f}, {0.6f, 0.6f, 0.6f}), 0x3F));
}

TEST(BoundingPolytope, ClipSpaceFrustumWithoutCamera)
{
    JBoundingPolytope p;
    p.makeFrustumPolytope(nullptr);
    ASSERT_EQ(p.planes().size(), 6u);
    EXPECT_TRUE(p.testBox(CBoundingBoxf({-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.8f}), 0x3F));
    EXPECT_FALSE(p.testBox(CBoundingBoxf({-0.5f, -0.5f, -0.8f}, {0.5f, 0.5f, -0.2f}), 0x3F));
}

TEST(SphereSegment, Table)
{
    const CVector4f sphere(0, 0, 0, 1);
    struct Case {
        CVector3f a, b;
        bool touches;
    };
    const Case cases[] = {
        {{-2, 0, 0}, {2, 0, 0}, true},       // through the centre
        {{-2, 0.5f, 0}, {2, 0.5f, 0}, true}, // through the side
        {{-2, 1, 0}, {2, 1, 0}, false},      // tangent: distance equals the radius
        {{2, 0, 0}, {3, 0, 0}, false},       // beyond the end B... closest is A
        {{3, 0, 0}, {0.5f, 0, 0}, true},     // ends inside
        {{0.2f, 0, 0}, {0.2f, 0, 0}, true},  // zero length inside: a point
        {{2, 0, 0}, {2, 0, 0}, false},       // zero length outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(sphereTouchesSegment(sphere, c.a, c.b), c.touches) << c.a.x << "," << c.a.y << " -> " << c.b.x;
}

/*
 * Checks the vector, matrix and quaternion arithmetic against values worked out by hand or reached
 * by a second route. Matrices act on row vectors: the fourth row holds the translation, and the
 * left factor of a product applies first, for quaternions too. Results that pass through roots or
 * trigonometry are compared with a tolerance, small whole numbers often exactly.
 */
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include "tests/support/MatrixNear.h"

using namespace Tk3D;

namespace {

void expectNear(const CMatrix& a, const CMatrix& b, float eps = 1e-5f)
{
    Testing::expectMatrixNear(a, b, eps);
}

// The first argument selects the overload, so a test can write the expected vector as a plain
// braced list.
void expectNear(const CVector3f& a, const CVector3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace

TEST(Math, LayoutMatchesDirect3D)
{
    CMatrix t = CMatrix::translation(1, 2, 3);
    // Walks the matrix as consecutive floats, row by row: index 12 is 3 * 4 + 0, the first element
    // of row 4.
    const float* f = &t._11;
    EXPECT_EQ(f[12], 1.0f); // row 4 holds the translation
    EXPECT_EQ(f[13], 2.0f);
    EXPECT_EQ(f[14], 3.0f);
    EXPECT_EQ(alignof(CMatrix), 16u);
}

TEST(Math, LeftFactorAppliesFirst)
{
    const CMatrix scale = CMatrix::scaling(2, 2, 2);
    const CMatrix move = CMatrix::translation(1, 0, 0);
    // Scaling first gives 1 * 2 + 1 = 3; moving first gives (1 + 1) * 2 = 4.
    expectNear((scale * move).transformCoord({1, 0, 0}), {3, 0, 0});
    expectNear((move * scale).transformCoord({1, 0, 0}), {4, 0, 0});
}

TEST(Math, InverseUndoesTransform)
{
    const CMatrix m = CMatrix::scaling(2, 3, 4) * CMatrix::rotationY(0.7f) * CMatrix::translation(5, -1, 2);
    CMatrix inv;
    ASSERT_TRUE(m.inverse(inv));
    expectNear(m * inv, CMatrix::identity());
    CMatrix untouched = CMatrix::translation(9, 9, 9);
    // A zero scale on y makes the determinant 0: inverse reports false and must leave its output
    // as it was.
    EXPECT_FALSE(CMatrix::scaling(1, 0, 1).inverse(untouched));
    expectNear(untouched, CMatrix::translation(9, 9, 9));
}

TEST(Math, QuaternionMatchesAxisRotation)
{
    const auto q = CQuaternionf::rotationAxis({0, 1, 0}, 0.5f);
    expectNear(CMatrix::rotationQuaternion(q), CMatrix::rotationY(0.5f));
    const auto ypr = CQuaternionf::rotationYawPitchRoll(0.3f, 0.0f, 0.0f);
    expectNear(CMatrix::rotationQuaternion(ypr), CMatrix::rotationY(0.3f));
}

TEST(Math, AxisRotationMatchesTheAxisMatricesAndTheQuaternion)
{
    // The axis has length 2 and still gives a pure rotation, so callers need not normalise it.
    expectNear(CMatrix::rotationAxis({0, 0, 2}, 0.7f), CMatrix::rotationZ(0.7f));
    expectNear(CMatrix::rotationAxis({0, 1, 0}, -1.2f), CMatrix::rotationY(-1.2f));
    const CVector3f axis(1, 2, -3);
    expectNear(CMatrix::rotationAxis(axis, 0.9f), CMatrix::rotationQuaternion(CQuaternionf::rotationAxis(axis, 0.9f)));
}

TEST(Math, QuaternionProductComposesLeftFirst)
{
    const auto a = CQuaternionf::rotationAxis({1, 0, 0}, 0.4f);
    const auto b = CQuaternionf::rotationAxis({0, 0, 1}, 1.1f);
    expectNear(CMatrix::rotationQuaternion(a * b), CMatrix::rotationX(0.4f) * CMatrix::rotationZ(1.1f));
}

TEST(Math, SlerpEndsAndMiddle)
{
    const auto a = CQuaternionf::identity();
    const auto b = CQuaternionf::rotationAxis({0, 1, 0}, 1.0f);
    const auto mid = CQuaternionf::slerp(a, b, 0.5f);
    expectNear(CMatrix::rotationQuaternion(mid), CMatrix::rotationY(0.5f));
    const auto end = CQuaternionf::slerp(a, b, 1.0f);
    EXPECT_NEAR(end.y, b.y, 1e-6f);
}

TEST(Math, LookAtMapsEyeToOriginAndTargetOnZ)
{
    const CMatrix view = CMatrix::lookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    expectNear(view.transformCoord({0, 0, -5}), {0, 0, 0});
    // The target is 5 units in front of the eye, and a left-handed view looks along positive z.
    expectNear(view.transformCoord({0, 0, 0}), {0, 0, 5});
}

TEST(Math, PerspectiveMapsNearAndFarPlanes)
{
    const CMatrix proj = CMatrix::perspectiveFovLH(1.0f, 1.5f, 1.0f, 100.0f);
    // The result is divided by w, so depth runs from 0 on the near plane to 1 on the far plane.
    EXPECT_NEAR(proj.transformCoord({0, 0, 1}).z, 0.0f, 1e-6f);
    EXPECT_NEAR(proj.transformCoord({0, 0, 100}).z, 1.0f, 1e-5f);
}

TEST(Math, LengthSquaredHasNoRoot)
{
    EXPECT_EQ(CVector3f(1, 2, 2).lengthSquared(), 9.0f);
    // A zero vector has no direction; it comes back unchanged instead of being divided by its zero
    // length.
    EXPECT_EQ(CVector3f(0, 0, 0).normalized(), CVector3f(0, 0, 0));
}

TEST(Math, PerpendicularAxesStartFromTheAxisAcrossTheLargestComponent)
{
    struct Case {
        CVector3f n, u, v;
    };
    // In these cases v is n crossed with an axis, z where x is the largest component and x
    // otherwise, and u is n crossed with v. Neither is normalised: n = (0, 0, 2) gives v = (0, 2,
    // 0) and u = (-4, 0, 0).
    const Case cases[] = {
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{0, 0, 2}, {-4, 0, 0}, {0, 2, 0}},  {{1, 1, 0}, {0, 0, -2}, {1, -1, 0}}, // a tie: x, the first, decides
        {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},                                      // by magnitude, not by sign
    };
    for (const Case& c : cases) {
        CVector3f u, v;
        perpendicularAxes(c.n, u, v);
        EXPECT_EQ(u, c.u) << c.n.x << ' ' << c.n.y << ' ' << c.n.z;
        EXPECT_EQ(v, c.v) << c.n.x << ' ' << c.n.y << ' ' << c.n.z;
    }

    // With a unit n the second cross product keeps the length, so u and v come out equally long;
    // the n of length 2 above gives 4 and 2.
    const CVector3f n = CVector3f(0.3f, -0.5f, 0.8f).normalized();
    CVector3f u, v;
    perpendicularAxes(n, u, v);
    EXPECT_NEAR(u.dot(n), 0, 1e-6f);
    EXPECT_NEAR(v.dot(n), 0, 1e-6f);
    EXPECT_NEAR(u.dot(v), 0, 1e-6f);
    EXPECT_NEAR(u.length(), v.length(), 1e-6f);
}

// Light arithmetic: camera-space placement, attenuation scaling, effect entries, diffuse totals.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/light/LightMath.h"

using namespace Tk3D;

namespace {

// Compares each component by itself, so a failure names the axis that is off.
void expectNear(const CVector3f& actual, const CVector3f& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Leaves the position and the colours other than diffuse at their defaults. The diffuse colour
// comes first here, then the attenuation.
LightValues pointLight(const CVector3f& diffuse, const CVector3f& attenuation)
{
    LightValues light;
    light.kind = LightKind::Point;
    light.diffuse = diffuse;
    light.attenuation = attenuation;
    return light;
}

} // namespace

TEST(LightMath, AttenuationFollowsTheCameraSpaceScale)
{
    // A frame that scales by 2 has determinant 8: distances grow by 2, coefficients shrink.
    const CMatrix scale2 = CMatrix::scaling(2, 2, 2);
    // The scale is 1 / cbrt(8) = 0.5. The linear term takes it once, 0.1 x 0.5 = 0.05, the
    // quadratic term twice, 0.01 x 0.25 = 0.0025, and the constant term not at all.
    LightValues light = pointLight({1, 1, 1}, {1, 0.1f, 0.01f});
    const CameraSpaceLight placed = placeInCamera(light, &scale2, scale2.determinant());
    expectNear(placed.attenuation, {1, 0.05f, 0.0025f});
    // A negative determinant (mirroring frame) scales by its magnitude.
    EXPECT_FLOAT_EQ(attenuationScale(&scale2, -8.0f), 0.5f);
    // Without a to-camera matrix nothing is scaled.
    EXPECT_FLOAT_EQ(attenuationScale(nullptr, 8.0f), 1.0f);
}

TEST(LightMath, PlacementUsesTheFrameOrTheCameraAxis)
{
    LightValues light = pointLight({1, 1, 1}, {1, 0, 0});
    light.position = {1, 2, 3};
    // Without a matrix the light is already in the camera's frame: the position passes through and
    // the direction is the z axis.
    const CameraSpaceLight own = placeInCamera(light, nullptr, 1.0f);
    expectNear(own.position, {1, 2, 3});
    expectNear(own.direction, {0, 0, 1});

    // The rotation turns the z axis and the translation moves the origin, so a direction that
    // wrongly picked up the translation would differ from the matrix's third row.
    const CMatrix m = CMatrix::rotationY(1.5707964f) * CMatrix::translation(10, 0, 0);
    const CameraSpaceLight moved = placeInCamera(light, &m, m.determinant());
    expectNear(moved.position, m.transformCoord({1, 2, 3}), 1e-5f);
    expectNear(moved.direction, {m._31, m._32, m._33});
}

TEST(LightMath, EffectEntriesPerKind)
{
    const CMatrix m = CMatrix::scaling(3, 3, 3);
    struct Case {
        LightKind kind;
        CVector3f position, attenuation, cone;
    };
    // The matrix scales by 3, so its determinant is 27 and the attenuation scale 1/3: linear 0.5 /
    // 3, quadratic 0.25 / 9, position (1, 2, 3) x 3. The directional row ignores the light's own
    // position, attenuation and cone, and the point row ignores the cone.
    const Case cases[] = {
        {LightKind::Directional, {0, 0, -kFarAway}, {1, 0, 0}, {kFullCircle, kFullCircle, 1}},
        {LightKind::Point, {3, 6, 9}, {2, 0.5f / 3, 0.25f / 9}, {kFullCircle, kFullCircle, 1}},
        {LightKind::Spot, {3, 6, 9}, {2, 0.5f / 3, 0.25f / 9}, {0.3f, 0.6f, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        LightValues light;
        light.kind = c.kind;
        light.ambient = {0.1f, 0.2f, 0.3f};
        light.diffuse = {0.4f, 0.5f, 0.6f};
        light.specular = {0.7f, 0.8f, 0.9f};
        light.position = {1, 2, 3};
        light.attenuation = {2, 0.5f, 0.25f};
        light.theta = 0.3f;
        light.phi = 0.6f;
        light.falloff = 1.5f;
        const EffectLightEntry e = effectLightEntry(light, placeInCamera(light, &m, m.determinant()));
        expectNear(e.ambient, light.ambient);
        expectNear(e.diffuse, light.diffuse);
        expectNear(e.specular, light.specular);
        expectNear(e.direction, {0, 0, 1}); // normalised
        expectNear(e.position, c.position, 1e-3f);
        expectNear(e.attenuation, c.attenuation);
        expectNear(e.cone, c.cone);
    }
}

TEST(LightMath, DirectionalLightInTheCameraFrameLiesFarBehind)
{
    // Sets no kind, so the test also relies on a default LightValues being directional.
    LightValues light;
    const EffectLightEntry e = effectLightEntry(light, placeInCamera(light, nullptr, 1.0f));
    expectNear(e.direction, {0, 0, 1});
    expectNear(e.position, {0, 0, -1e9f});
}

TEST(LightMath, DiffuseContributions)
{
    struct Case {
        LightKind kind;
        CVector3f attenuation;
        CVector3f expected;
    };
    // A directional light adds its full diffuse whatever its attenuation. Point and spot lights
    // add diffuse / constant, so 2 gives 0.5 and 4 gives 0.25, but nothing as soon as a linear or
    // quadratic term is present. The 1e-45 row is a constant above zero whose reciprocal overflows
    // a float, so a test for zero alone would not catch it.
    const Case cases[] = {
        {LightKind::Directional, {0, 5, 5}, {1, 1, 1}},
        {LightKind::Point, {2, 0, 0}, {0.5f, 0.5f, 0.5f}},
        {LightKind::Spot, {4, 0, 0}, {0.25f, 0.25f, 0.25f}},
        {LightKind::Point, {1, 0.1f, 0}, {0, 0, 0}},
        {LightKind::Point, {1, 0, 0.1f}, {0, 0, 0}},
        // No distance terms and no constant: no infinity, no NaN, nothing added.
        {LightKind::Point, {0, 0, 0}, {0, 0, 0}},
        {LightKind::Spot, {-0.0f, 0, 0}, {0, 0, 0}},
        {LightKind::Point, {1e-45f, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        LightValues light = pointLight({1, 1, 1}, c.attenuation);
        light.kind = c.kind;
        const CVector3f d = diffuseContribution(light);
        EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
        expectNear(d, c.expected);
    }
}

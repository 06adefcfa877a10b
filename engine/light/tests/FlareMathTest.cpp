// The geometry of sun flares: the sprite at the view's centre, its size, the fade at the edges of
// the view, suns behind the viewer and the colour bytes.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <cfloat>
#include <cmath>

#include "engine/light/FlareMath.h"

using namespace Tk3D;

namespace {

// Unit planes of a square view 20 units either side at flare depth (inside is positive):
// left x >= -20, right x <= 20, bottom y >= -20, top y <= 20.
std::vector<CVector4f> squareView()
{
    return {{1, 0, 0, 20}, {-1, 0, 0, 20}, {0, 1, 0, 20}, {0, -1, 0, 20}};
}

// The sun direction d whose sprite centre lies at (x, y) on the flare plane.
CVector3f directionTowards(float x, float y)
{
    return -CVector3f(x, y, kFlareDepth).normalized();
}

TEST(FlareMath, ASunAtTheCentreGivesACentredUprightOpaqueSprite)
{
    const auto sprite = computeFlareSprite({0, 0, -1}, 0.05f, squareView());
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->position, CVector3f(0, 0, kFlareDepth));
    EXPECT_EQ(sprite->rotation, 0.0f);
    EXPECT_EQ(sprite->alpha, 1.0f);
}

TEST(FlareMath, TheHalfSizeIsTheAngleMeasuredAtFlareDepth)
{
    // At the centre one degree spans 30 tan(1 deg) units, so an angle of a radians gives
    // a x 57.29578 x 30 tan(1 deg).
    const float expected = 0.05f * kDegreesPerRadian * kFlareDepth * std::tan(kFlareReferenceAngle);
    EXPECT_NEAR(flareHalfSize({0, 0, -1}, 0.05f), expected, 1e-4f);
    EXPECT_NEAR(flareHalfSize({0, 0, -1}, 0.0f), 0.0f, 1e-6f);
}

TEST(FlareMath, OversizedFlaresAreSkipped)
{
    EXPECT_FALSE(computeFlareSprite({0, 0, -1}, 200.0f, squareView()));
    EXPECT_TRUE(computeFlareSprite({0, 0, -1}, 0.5f, squareView()));
}

TEST(FlareMath, ASunBehindOrBesideTheViewerGivesNothing)
{
    EXPECT_TRUE(sunIsBehindViewer({0, 0, 1}));
    EXPECT_TRUE(sunIsBehindViewer({1, 0, 0}));
    EXPECT_FALSE(sunIsBehindViewer({0, 0, -1}));
    EXPECT_FALSE(computeFlareSprite({0, 0, 1}, 0.05f, squareView()));
    EXPECT_FALSE(computeFlareSprite({0.6f, 0, 0.8f}, 0.05f, squareView()));
    EXPECT_FALSE(computeFlareSprite({1, 0, 0}, 0.05f, squareView()));
}

struct EdgeCase {
    const char* name;
    float m;
    float half;
    std::optional<float> alpha;
};

class EdgeAlphas : public testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeAlphas, FadeAcrossTheEdgeOfTheView)
{
    const EdgeCase& c = GetParam();
    const std::optional<float> got = flareEdgeAlpha(c.m, c.half);
    ASSERT_EQ(got.has_value(), c.alpha.has_value());
    if (got) {
        EXPECT_FLOAT_EQ(*got, *c.alpha);
    }
}

INSTANTIATE_TEST_SUITE_P(FlareMath, EdgeAlphas,
                         testing::Values(EdgeCase{"wellInside", 50, 2, 1.0f}, EdgeCase{"touchingInside", 2, 2, 1.0f},
                                         EdgeCase{"onTheEdge", 0, 2, 0.5f}, EdgeCase{"halfwayIn", 1, 2, 0.75f},
                                         EdgeCase{"halfOutside", -2, 2, std::nullopt},
                                         EdgeCase{"farOutside", -9, 2, std::nullopt},
                                         EdgeCase{"zeroSizeInside", 1, 0, 1.0f}),
                         Tk3D::Testing::CaseName());

TEST(FlareMath, ACentreOnTheLeftEdgeIsHalfTransparentAndOneHalfSizeOutsideIsSkipped)
{
    const auto onEdge = computeFlareSprite(directionTowards(-20, 0), 0.05f, squareView());
    ASSERT_TRUE(onEdge);
    EXPECT_NEAR(onEdge->position.x, -20.0f, 1e-4f);
    EXPECT_NEAR(onEdge->alpha, 0.5f, 1e-3f);
    EXPECT_NEAR(onEdge->rotation, std::atan2(-20.0f, 0.0f), 1e-5f);

    // The size grows away from the centre: find the centre that lies one half size outside.
    float x = -20.0f;
    for (int i = 0; i < 20; ++i)
        x = -20.0f - flareHalfSize(directionTowards(x, 0), 0.05f);
    EXPECT_FALSE(computeFlareSprite(directionTowards(x - 0.01f, 0), 0.05f, squareView()));
    const auto justInside = computeFlareSprite(directionTowards(x + 0.01f, 0), 0.05f, squareView());
    ASSERT_TRUE(justInside);
    EXPECT_LT(justInside->alpha, 0.01f);
}

TEST(FlareMath, TheNearestEdgeUsesOnlyTheFourSidePlanes)
{
    std::vector<CVector4f> planes = squareView();
    planes.push_back({0, 0, -1, 1}); // a near plane behind the flare depth would otherwise win
    EXPECT_FLOAT_EQ(nearestEdgeValue(planes, {5, 0, kFlareDepth}), 15.0f);
    EXPECT_EQ(nearestEdgeValue({}, {5, 0, kFlareDepth}), FLT_MAX);
}

TEST(FlareMath, ColourIsTheSpecularTimesTheEntryColourOrHalf)
{
    const CVector3f specular(1.0f, 0.5f, 0.2f);
    const CVector3f entry(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(flareColour(specular, &entry, 1.0f), 0xFFFF8000u);
    EXPECT_EQ(flareColour(specular, nullptr, 0.5f), 0x80804000u | 0x1Au);
}

} // namespace

// The rectangle arithmetic of viewports: normalisation, the pixel rectangle inside the current
// viewport, nesting, fitting to the render target and the colour bytes of the clear.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <cmath>

#include "engine/viewport/ViewportRect.h"

using namespace Tk3D;

namespace {

// The depth range is fixed at 0 to 1, so a test that cares about depth must overwrite MinZ and
// MaxZ afterwards.
D3DVIEWPORT9 vp(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    return D3DVIEWPORT9{x, y, w, h, 0.0f, 1.0f};
}

// The rectangle goes in as x, y, width and height in units where the viewport spans -1 to 1 with y
// upwards, and it may have negative sizes. The expected result is in pixels, with y downwards from
// the top.
struct RectCase {
    const char* name;
    CViewportRect rect;
    D3DVIEWPORT9 outer;
    CPixelRect expected;
};

class PixelRects : public testing::TestWithParam<RectCase> {};

TEST_P(PixelRects, ComeFromTheNormalisedRectangleInsideTheOuterViewport)
{
    const RectCase& c = GetParam();
    EXPECT_EQ(pixelRectInside(normalizeViewportRect(c.rect), c.outer), c.expected);
}

// An edge maps to pixels as (x + 1) / 2 * width + outer X. In the offset case x = 0 gives 0.5 *
// 400 + 100 = 300. In the tie case the right edge is at -0.5, which is 2.5 pixels of 10 and rounds
// to 2. In the last case x = -2 gives -400: this step does not clamp.
INSTANTIATE_TEST_SUITE_P(
    ViewportRect, PixelRects,
    testing::Values(RectCase{"leftHalfOf800x600", {-1, -1, 1, 2}, vp(0, 0, 800, 600), {0, 0, 400, 600}},
                    RectCase{"negativeWidthExtendsLeft", {0, -1, -1, 2}, vp(0, 0, 800, 600), {0, 0, 400, 600}},
                    RectCase{"rightHalfByNegativeWidth", {1, -1, -1, 2}, vp(0, 0, 800, 600), {400, 0, 400, 600}},
                    RectCase{"negativeHeightKeepsTheTopEdge", {-1, 1, 2, -1}, vp(0, 0, 800, 600), {0, 0, 800, 300}},
                    RectCase{"quarterInsideAnOffsetViewport", {0, 0, 1, 1}, vp(100, 50, 400, 300), {300, 50, 200, 150}},
                    RectCase{"tiesRoundToEven", {-1, -1, 0.5f, 2}, vp(0, 0, 10, 6), {0, 0, 2, 6}},
                    RectCase{"reachesOutsideOnTheLeft", {-2, -1, 2, 2}, vp(0, 0, 800, 600), {-400, 0, 800, 600}}),
    Tk3D::Testing::CaseName());

TEST(ViewportRect, TheDefaultRectangleCoversTheWholeViewport)
{
    const CViewportRect normalized = normalizeViewportRect(CViewportRect{});
    // The normalised form starts at the top left corner, so its height is negative because y runs
    // upwards.
    EXPECT_EQ(normalized, (CViewportRect{-1, 1, 2, -2}));
    EXPECT_TRUE(coversWholeViewport(normalized));
    EXPECT_FALSE(coversWholeViewport(normalizeViewportRect({-1, -1, 1, 2})));
}

TEST(ViewportRect, NestedRectanglesComposeWithTheOuterResult)
{
    const D3DVIEWPORT9 screen = vp(0, 0, 800, 600);
    // The clamp changes no number here, but it turns the pixel rectangle into the viewport type
    // that the next nesting step takes.
    const D3DVIEWPORT9 outer = clampToTarget(pixelRectInside(normalizeViewportRect({0, -1, 1, 2}), screen), screen, 800,
                                             600);
    EXPECT_EQ(outer.X, 400u);
    EXPECT_EQ(outer.Width, 400u);
    // The inner viewport is the bottom half of the outer one.
    const CPixelRect inner = pixelRectInside(normalizeViewportRect({-1, -1, 2, 1}), outer);
    EXPECT_EQ(inner, (CPixelRect{400, 300, 400, 300}));
}

TEST(ViewportRect, RoundingIsToTheNearestWithTiesToEven)
{
    // Halves go to the even neighbour, so 0.5 and 2.5 go down while 1.5 goes up. NaN must give 0.
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-0.5), 0);
    EXPECT_EQ(roundHalfEven(-1.5), -2);
    EXPECT_EQ(roundHalfEven(2.4), 2);
    EXPECT_EQ(roundHalfEven(2.6), 3);
    EXPECT_EQ(roundHalfEven(std::nan("")), 0);
}

struct ClampCase {
    const char* name;
    CPixelRect rect;
    D3DVIEWPORT9 expected;
};

class TargetClamps : public testing::TestWithParam<ClampCase> {};

TEST_P(TargetClamps, KeepTheViewportOnTheRenderTarget)
{
    const ClampCase& c = GetParam();
    // The current viewport is only 1x1, so the expected sizes show that the limits come from the
    // 800x600 target.
    const D3DVIEWPORT9 got = clampToTarget(c.rect, vp(0, 0, 1, 1), 800, 600);
    EXPECT_EQ(got.X, c.expected.X);
    EXPECT_EQ(got.Y, c.expected.Y);
    EXPECT_EQ(got.Width, c.expected.Width);
    EXPECT_EQ(got.Height, c.expected.Height);
}

// Clamping moves edges, not just the origin: -400 + 800 puts the right edge at 400, so the width
// shrinks to 400. A rectangle wholly outside collapses to zero size at the nearest border. The
// huge case has edges at plus and minus 2^40, beyond 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    ViewportRect, TargetClamps,
    testing::Values(ClampCase{"inside", {10, 20, 100, 50}, vp(10, 20, 100, 50)},
                    ClampCase{"leftOfTheTarget", {-400, 0, 800, 600}, vp(0, 0, 400, 600)},
                    ClampCase{"pastTheRightAndBottom", {700, 500, 200, 200}, vp(700, 500, 100, 100)},
                    ClampCase{"whollyOutside", {900, -700, 100, 100}, vp(800, 0, 0, 0)},
                    ClampCase{"huge", {-(1LL << 40), -(1LL << 40), 1LL << 41, 1LL << 41}, vp(0, 0, 800, 600)}),
    Tk3D::Testing::CaseName());

TEST(ViewportRect, ClampKeepsTheDepthRange)
{
    D3DVIEWPORT9 depth = vp(0, 0, 1, 1);
    depth.MinZ = 0.25f;
    depth.MaxZ = 0.75f;
    const D3DVIEWPORT9 got = clampToTarget({0, 0, 10, 10}, depth, 800, 600);
    EXPECT_EQ(got.MinZ, 0.25f);
    EXPECT_EQ(got.MaxZ, 0.75f);
}

} // namespace

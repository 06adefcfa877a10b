// The render states an effect material records for its settings, refused codes, and the cull mode
// chosen by an object's handedness.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "engine/effectmaterial/RenderSettings.h"

using namespace Tk3D;

namespace {

// One row: the settings in the order blend, fill, cull, normalize, and the states expected in the
// two blocks. The lists are compared as vectors, so the order of recording counts as well as the
// values.
struct BlockCase {
    const char* name;
    RenderSettings settings;
    bool hasMaterial;
    std::vector<RenderStateValue> restore;
    std::vector<RenderStateValue> apply;
};

// A setting equal to its default, fill 3 or cull 3 for example, adds nothing to either list.
// Settings that depend on the object, normalize 3 and cull by handedness, add nothing either.
// Without a material, lighting is switched off and the normalize setting is dropped. In the last
// row the restore list has cull before fill, while the apply list has fill before cull.
const BlockCase kBlockCases[] = {
    {"defaults with material", {0, 3, 3, 0}, true, {}, {}},
    {"blend 1 changes nothing", {1, 3, 3, 0}, true, {}, {}},
    {"no material switches lighting", {0, 3, 3, 0}, false, {{rs::Lighting, 1}}, {{rs::Lighting, 0}}},
    {"normalize 1", {0, 3, 3, 1}, true, {{rs::NormalizeNormals, 0}}, {{rs::NormalizeNormals, 1}}},
    {"normalize 1 without material only lighting", {0, 3, 3, 1}, false, {{rs::Lighting, 1}}, {{rs::Lighting, 0}}},
    {"normalize 3 is per object", {0, 3, 3, 3}, true, {}, {}},
    {"blend 2",
     {2, 3, 3, 0},
     true,
     {{rs::SrcBlend, rs::BlendSrcAlpha}, {rs::DestBlend, rs::BlendInvSrcAlpha}},
     {{rs::SrcBlend, rs::BlendSrcAlpha}, {rs::DestBlend, rs::BlendOne}}},
    {"blend 3",
     {3, 3, 3, 0},
     true,
     {{rs::SrcBlend, rs::BlendSrcAlpha}, {rs::DestBlend, rs::BlendInvSrcAlpha}},
     {{rs::SrcBlend, rs::BlendZero}, {rs::DestBlend, rs::BlendSrcColor}}},
    {"blend 4",
     {4, 3, 3, 0},
     true,
     {{rs::SrcBlend, rs::BlendSrcAlpha}, {rs::DestBlend, rs::BlendInvSrcAlpha}},
     {{rs::SrcBlend, rs::BlendZero}, {rs::DestBlend, rs::BlendInvSrcColor}}},
    {"cull none", {0, 3, 1, 0}, true, {{rs::CullMode, 3}}, {{rs::CullMode, 1}}},
    {"cull clockwise", {0, 3, 2, 0}, true, {{rs::CullMode, 3}}, {{rs::CullMode, 2}}},
    {"cull by handedness is per object", {0, 3, kCullByHandedness, 0}, true, {}, {}},
    {"wireframe", {0, 2, 3, 0}, true, {{rs::FillMode, 3}}, {{rs::FillMode, 2}}},
    {"everything in recording order",
     {2, 1, 1, 1},
     true,
     {{rs::NormalizeNormals, 0}, {rs::SrcBlend, 5}, {rs::DestBlend, 6}, {rs::CullMode, 3}, {rs::FillMode, 3}},
     {{rs::NormalizeNormals, 1}, {rs::SrcBlend, 5}, {rs::DestBlend, 2}, {rs::FillMode, 1}, {rs::CullMode, 1}}},
};

class StateBlockContents : public testing::TestWithParam<BlockCase> {};

} // namespace

// An empty string from the check means that the codes are accepted. It is asserted first because
// the state lists are meant for accepted settings.
TEST_P(StateBlockContents, RestoreAndApplyStatesFollowTheSettings)
{
    const BlockCase& c = GetParam();
    ASSERT_EQ(checkRenderSettings(c.settings), "");
    EXPECT_EQ(restoreStates(c.settings, c.hasMaterial), c.restore) << c.name;
    EXPECT_EQ(applyStates(c.settings, c.hasMaterial), c.apply) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Settings, StateBlockContents, testing::ValuesIn(kBlockCases), Tk3D::Testing::CaseName());

// Blend modes end at 4, and plain cull modes run from 1 to 3, so 0 and 4 are refused. The
// handedness code is 65536: it and the next value are accepted, and 65538 is refused. Codes are
// printed as unsigned numbers, which is why 0xFFFFFFFF appears as 4294967295.
TEST(RenderSettingsCheck, CodesOutsideTheTablesAreRefusedByName)
{
    struct Case {
        RenderSettings settings;
        std::string error;
    } cases[] = {
        {{5, 3, 3, 0}, "Blend mode 5 is not supported"},
        {{0xFFFFFFFF, 3, 3, 0}, "Blend mode 4294967295 is not supported"},
        {{0, 3, 0, 0}, "Cull mode 0 is not supported"},
        {{0, 3, 4, 0}, "Cull mode 4 is not supported"},
        {{0, 3, kCullByHandedness + 2, 0}, "Cull mode 65538 is not supported"},
        {{4, 3, kCullByHandedness + 1, 0}, ""},
        {{0, 3, kCullByHandedness, 0}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkRenderSettings(c.settings), c.error);
}

// The sign of the second argument decides: zero or above takes the first cull mode given, below
// zero the second. The code one higher swaps the two, so 1.0 gives clockwise there. The size of
// the number does not matter, as -2.0 shows.
TEST(HandednessCull, MirroredObjectsSwapTheCullDirection)
{
    const uint32_t ccw = rs::CullCounterClockwise, cw = rs::CullClockwise;
    EXPECT_EQ(handednessCullMode(kCullByHandedness, 1.0f, ccw, cw), ccw);
    EXPECT_EQ(handednessCullMode(kCullByHandedness, -1.0f, ccw, cw), cw);
    EXPECT_EQ(handednessCullMode(kCullByHandedness, 0.0f, ccw, cw), ccw);
    EXPECT_EQ(handednessCullMode(kCullByHandedness + 1, 1.0f, ccw, cw), cw);
    EXPECT_EQ(handednessCullMode(kCullByHandedness + 1, -2.0f, ccw, cw), ccw);
}

// The test is on the distance of the magnitude from 1, so -1, a mirror without scaling, is not
// scaled. Adding 1e-7 moves a float by one step above 1, which is rounding noise that must not
// count.
TEST(HandednessCull, ScaleIsDetectedBeyondTheTolerance)
{
    EXPECT_FALSE(isScaled(1.0f));
    EXPECT_FALSE(isScaled(-1.0f));
    EXPECT_FALSE(isScaled(1.0f + 1e-7f));
    EXPECT_TRUE(isScaled(8.0f));
    EXPECT_TRUE(isScaled(-0.5f));
}

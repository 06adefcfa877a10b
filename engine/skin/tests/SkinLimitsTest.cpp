/*
 * Checks the arithmetic that picks a skinning path, with made-up device figures and no device. The
 * first suite runs skinLimits, which says how many matrices may blend and how large an indexed
 * palette is. The second runs blendStates, which turns influence and slot counts into render
 * states.
 */
#include <gtest/gtest.h>

#include "engine/skin/SkinLimits.h"
#include "tests/support/CaseName.h"

using namespace Tk3D;

namespace {

struct CLimitCase {
    const char* name;
    bool softwareVertexProcessing;
    uint32_t maxBlendMatrices, maxBlendMatrixIndex, bones;
    uint32_t blendLimit, paletteSize;
};

class SkinLimits : public testing::TestWithParam<CLimitCase> {};

} // namespace

TEST_P(SkinLimits, FollowTheDevice)
{
    const CLimitCase& c = GetParam();
    const CSkinLimits limits = skinLimits(c.softwareVertexProcessing, c.maxBlendMatrices, c.maxBlendMatrixIndex,
                                          c.bones);
    EXPECT_EQ(limits.blendLimit, c.blendLimit);
    EXPECT_EQ(limits.paletteSize, c.paletteSize);
    // Palette size 0 means plain blending, so indexed() must agree with it.
    EXPECT_EQ(limits.indexed(), c.paletteSize != 0);
}

// The palette is half the index range: a largest index of 15 gives 16 / 2 = 8, cut to 7 by 7
// bones. A result of 4 or 5 becomes 0. In the last row, adding 1 before halving would wrap to 0 in
// 32 bits.
INSTANTIATE_TEST_SUITE_P(Devices, SkinLimits,
                         testing::Values(CLimitCase{"software vertex processing", true, 4, 0, 20, 0, 0},
                                         CLimitCase{"no indexed blending", false, 4, 0, 20, 4, 0}, // this platform
                                         CLimitCase{"palette of 4 is plain", false, 4, 7, 20, 4, 0},
                                         CLimitCase{"palette of 8", false, 4, 15, 20, 4, 8},
                                         CLimitCase{"palette of the bones", false, 4, 15, 7, 4, 7},
                                         CLimitCase{"fewer than six bones", false, 4, 15, 5, 4, 0},
                                         CLimitCase{"large palette", false, 3, 255, 200, 3, 128},
                                         CLimitCase{"largest index", false, 9, 0xFFFFFFFF, 0xFFFFFFFF, 4, 0x80000000}),
                         Testing::CaseName());

TEST(BlendStates, FollowTheInfluencesOrTheSlots)
{
    struct Case {
        int32_t indexedInfluences;
        uint32_t slots;
        uint32_t vertexBlend;
        bool indexed;
    };
    // Plain blending takes one weight fewer than its slots, the last being implied; indexed
    // blending counts influences instead, so 4 in 8 slots give 3.
    const Case cases[] = {
        {0, 1, kVertexBlendDisable, false}, // one bone: world matrix 0 alone
        {0, 2, 1, false},
        {0, 4, 3, false},
        {1, 6, kVertexBlendZeroWeights, true}, // one index per vertex, no weight
        {2, 6, 1, true},
        {4, 8, 3, true},
    };
    for (const Case& c : cases) {
        const CBlendStates states = blendStates(c.indexedInfluences, c.slots);
        EXPECT_EQ(states.vertexBlend, c.vertexBlend) << c.indexedInfluences << " " << c.slots;
        EXPECT_EQ(states.indexed, c.indexed) << c.indexedInfluences << " " << c.slots;
    }
}

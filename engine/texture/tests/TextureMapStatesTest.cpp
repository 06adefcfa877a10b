// What a texture map records per stage, decided from its settings and the device's best filters,
// and the texture transform of maps with generated coordinates.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/texture/TextureMapStates.h"
#include "tests/support/CaseName.h"

namespace Tk3D {

// Lives in Tk3D so that argument-dependent lookup finds it: when two state lists differ, gtest
// prints readable entries, such as "sampler 5 = 2" for {Sampler, 5, 2}.
void PrintTo(const StageState& s, std::ostream* out)
{
    *out << (s.kind == StageState::Sampler ? "sampler " : "stage ") << s.state << " = " << s.value;
}

} // namespace Tk3D

using namespace Tk3D;

namespace {

using S = StageState;
constexpr uint32_t kCameraReflection = 0x30000; // D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, set 0

StageState sampler(uint32_t state, uint32_t value)
{
    return {S::Sampler, state, value};
}
StageState stage(uint32_t state, uint32_t value)
{
    return {S::Stage, state, value};
}

struct PlanCase {
    const char* name;
    TextureMapSettings map;
    BestFilters best;
    uint32_t stage;
    // What puts the stage back to its usual state once the map is done; `apply` is what the map
    // itself sets. The two lists can differ in length, as the border colour case shows.
    std::vector<StageState> restore;
    std::vector<StageState> apply;
};

// Without this overload gtest would print a failing parameter as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* out)
{
    *out << c.name;
}

// Starts from the default settings, so a case spells out just what differs from them. The lambdas
// must not capture, or they would not convert to a plain function pointer.
TextureMapSettings with(void (*change)(TextureMapSettings&))
{
    TextureMapSettings s;
    change(s);
    return s;
}

// The order is magnification, minification, mip: the case that lowers all three restores 3, 3 and
// 2 from these values.
const BestFilters kAnisotropic{3, 3, 2};
const BestFilters kLinear{2, 2, 2};

using namespace SamplerStateType;
using namespace StageStateType;

// A filter is recorded when the map asks for less than the device's best, and the restore value is
// that best, not a fixed default: magnification 1 on kLinear restores 2. Addressing goes back to 1
// and the coordinate index to the stage's own number. For generated coordinates the top byte of
// coordSource is left out of the recorded index: 0x01020001 gives 0x20001. Their transform flags
// become 3 when the map has none, while 0x103 stays as it is.
const PlanCase kPlans[] = {
    {"defaults at the device's best change nothing", {}, kAnisotropic, 0, {}, {}},
    {"a filter above the device's best is not raised", {}, kLinear, 0, {}, {}},
    {"point magnification is set and linear restored",
     with([](TextureMapSettings& s) { s.magFilter = 1; }),
     kLinear,
     0,
     {sampler(MagFilter, 2)},
     {sampler(MagFilter, 1)}},
    {"all three filters lowered",
     with([](TextureMapSettings& s) { s.magFilter = s.minFilter = 2, s.mipFilter = 1; }),
     kAnisotropic,
     0,
     {sampler(MagFilter, 3), sampler(MinFilter, 3), sampler(MipFilter, 2)},
     {sampler(MagFilter, 2), sampler(MinFilter, 2), sampler(MipFilter, 1)}},
    {"clamped addressing",
     with([](TextureMapSettings& s) { s.wrapU = s.wrapV = 3; }),
     kAnisotropic,
     0,
     {sampler(AddressU, 1), sampler(AddressV, 1)},
     {sampler(AddressU, 3), sampler(AddressV, 3)}},
    {"a border address mode sets border colour 0, which is not restored",
     with([](TextureMapSettings& s) { s.wrapV = 4; }),
     kAnisotropic,
     0,
     {sampler(AddressV, 1)},
     {sampler(AddressV, 4), sampler(BorderColour, 0)}},
    {"the same map on stage 3 sets the coordinate index it keeps at stage 0",
     {},
     kAnisotropic,
     3,
     {stage(TexCoordIndex, 3)},
     {stage(TexCoordIndex, 0)}},
    {"its own coordinate set on its own stage changes nothing",
     with([](TextureMapSettings& s) { s.coordSource = 3; }),
     kAnisotropic,
     3,
     {},
     {}},
    {"transform flags are set and disabled again",
     with([](TextureMapSettings& s) { s.coordTransformFlags = 2; }),
     kAnisotropic,
     0,
     {stage(TextureTransformFlags, 0)},
     {stage(TextureTransformFlags, 2)}},
    {"camera-space reflection vectors in world space: generation mode and three-component transforms",
     with([](TextureMapSettings& s) { s.coordSource = 0x12000000 | kCameraReflection; }),
     kAnisotropic,
     0,
     {stage(TexCoordIndex, 0), stage(TextureTransformFlags, 0)},
     {stage(TexCoordIndex, kCameraReflection), stage(TextureTransformFlags, 3)}},
    {"generated coordinates keep transform flags that are set",
     with([](TextureMapSettings& s) { s.coordSource = 0x01020001, s.coordTransformFlags = 0x103; }),
     kAnisotropic,
     1,
     {stage(TexCoordIndex, 1), stage(TextureTransformFlags, 0)},
     {stage(TexCoordIndex, 0x20001), stage(TextureTransformFlags, 0x103)}},
};

} // namespace

class StageBlockPlanTable : public testing::TestWithParam<PlanCase> {};

// The vectors are compared element by element, so the order of the records counts as well as their
// values.
TEST_P(StageBlockPlanTable, RecordsOnlyWhatTheMapChanges)
{
    const PlanCase& c = GetParam();
    const StageBlockPlan plan = planStageBlocks(c.map, c.best, c.stage);
    EXPECT_EQ(plan.restore, c.restore) << c.name;
    EXPECT_EQ(plan.apply, c.apply) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Maps, StageBlockPlanTable, testing::ValuesIn(kPlans), Testing::CaseName());

// Tests both sides of each limit. 0xFFFFFF has an empty top byte, so its coordinates are not
// generated; one more and they are. World space begins at the upper half of that byte, so
// 0x0FFFFFFF is generated but not in world space.
TEST(StageBlockPlan, GeneratedCoordinatesStartAtTheTopByte)
{
    EXPECT_FALSE(hasGeneratedCoords(0xFFFFFF));
    EXPECT_TRUE(hasGeneratedCoords(0x1000000));
    EXPECT_FALSE(generatesInWorldSpace(0x0FFFFFFF));
    EXPECT_TRUE(generatesInWorldSpace(0x10000000));
}

// The low half of the top byte decides about the translation: 1 (0x11, 0x01) keeps it, 2 (0x12,
// 0x02) drops it. The upper half makes no difference to the result here.
TEST(GeneratedCoordTransform, DropsTheTranslationUnlessPositionsAreAsked)
{
    // The rotation comes first in the product, so the translation stays unrotated in row 3 as (1,
    // 2, 3).
    const CMatrix cameraToNode = CMatrix::rotationY(0.5f) * CMatrix::translation(1, 2, 3);
    const CMatrix own = CMatrix::scaling(2, 2, 2);
    struct Case {
        const char* name;
        const CMatrix* cameraToNode;
        uint32_t coordSource;
        uint32_t flags;
        CMatrix expected;
    };
    CMatrix rotationOnly = cameraToNode;
    // Row 3 holds the translation; clearing its first three elements leaves the rotation
    // untouched.
    rotationOnly(3, 0) = rotationOnly(3, 1) = rotationOnly(3, 2) = 0;
    const Case cases[] = {
        {"directions, no flags: the rotation alone", &cameraToNode, 0x12030000, 0, rotationOnly},
        {"positions keep the translation", &cameraToNode, 0x11030000, 0, cameraToNode},
        {"flags set: followed by the map's transform", &cameraToNode, 0x02030000, 3, rotationOnly * own},
        {"positions and flags", &cameraToNode, 0x01010000, 0x103, cameraToNode * own},
        {"no matrix, no flags: the identity", nullptr, 0x12030000, 0, CMatrix()},
        {"no matrix, flags: the map's transform", nullptr, 0x12030000, 3, own},
    };
    // The map's own transform takes part when flags are non-zero, and it is multiplied on the
    // right, so it acts on the coordinates after the camera matrix. A null matrix counts as the
    // identity.
    for (const Case& c : cases)
        EXPECT_EQ(generatedCoordTransform(c.cameraToNode, c.coordSource, c.flags, own), c.expected) << c.name;
}

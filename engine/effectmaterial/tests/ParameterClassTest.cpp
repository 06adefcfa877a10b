// Matching of engine semantics by name, type and shape; tables of parameters without semantic;
// light capacity and counts; the pass walk.
#include <gtest/gtest.h>

#include "engine/effectmaterial/ParameterClass.h"

using namespace Tk3D;

namespace {

// An element count of 0 means a plain parameter; a count above 0 declares an array, so f(4, 4, 4)
// is an array of four 4x4 matrices.
ParamShape f(uint32_t rows, uint32_t columns, uint32_t elements = 0)
{
    return {ParamType::Float, rows, columns, elements};
}
ParamShape i(uint32_t elements = 0)
{
    return {ParamType::Int, 1, 1, elements};
}

} // namespace

// A name matches without regard to case, but type and shape must fit too. Matrices need 4x4, so
// 4x3 is refused. A material colour may be 1x3, 1x4 or 4x1, but not 1x2. The per-light diffuse
// array needs 1x4 elements, while the total diffuse colour is 1x3. Whatever fails any of these
// gives nullopt, as does an unknown name.
TEST(EngineSemantics, MatchByNameTypeAndShape)
{
    using E = EngineSemantic;
    struct Case {
        const char* semantic;
        ParamShape shape;
        std::optional<E> expected;
    } cases[] = {
        {"xformToCamera", f(4, 4), E::XformToCamera},
        {"XFORMFROMCAMERA", f(4, 4), E::XformFromCamera},
        {"xformProjection", f(4, 3), std::nullopt},
        {"XFORMCAMERATOWORLD", f(4, 4), E::XformCameraToWorld},
        {"xformCameraToWorld", f(1, 4), std::nullopt},
        {"fogDensity", f(1, 1), E::FogDensity},
        {"mtlPower", f(1, 1), E::MtlPower},
        {"MTLDIFFUSE", f(1, 3), E::MtlDiffuse},
        {"mtlDiffuse", f(4, 1), E::MtlDiffuse},
        {"mtlDiffuse", f(1, 2), std::nullopt},
        {"mtlSpecular", f(1, 4), E::MtlSpecular},
        {"lightsDiffuse", f(1, 4, 4), E::LightsDiffuse},
        {"lightsDiffuse", f(1, 3, 4), std::nullopt},
        {"lightsTotalDiffuse", f(1, 3), E::LightsTotalDiffuse},
        {"lightsTotalAmbient", f(1, 4), std::nullopt},
        {"lightsXFormToCamera", f(4, 4, 4), E::LightsXFormToCamera},
        {"lightsNumber", i(3), E::LightsNumber},
        {"lightsTotalNumber", i(), E::LightsTotalNumber},
        {"lightsDeviceID", i(8), E::LightsDeviceID},
        {"lightsDeviceID", f(1, 1, 8), std::nullopt},
        {"lightsNumber", {ParamType::Int, 1, 3, 0}, std::nullopt},
        {"mtlDiffuse", {ParamType::Bool, 1, 4, 0}, std::nullopt},
        {"tex2DGen", {ParamType::Texture, 0, 0, 0}, std::nullopt},
        {"worldViewProjection", f(4, 4), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchEngineSemantic(c.semantic, c.shape), c.expected) << c.semantic;
}

// Binding by name has its own rules. Three floats count as Float3 as a row or a column. 2D
// samplers and cube samplers give Nothing, even as arrays, which is distinct from Rejected. A
// texture array or a cube texture is rejected, and so is a plain int, although an int is valid for
// some engine semantics.
TEST(NamedParameters, TableFollowsTypeAndShape)
{
    struct Case {
        ParamShape shape;
        NamedBinding expected;
    } cases[] = {
        {f(1, 1), NamedBinding::Float},
        {f(1, 3), NamedBinding::Float3},
        {f(3, 1), NamedBinding::Float3},
        {f(1, 4), NamedBinding::Float4},
        {f(4, 4), NamedBinding::Matrix},
        {f(1, 2), NamedBinding::Rejected},
        {f(3, 3), NamedBinding::Rejected},
        {{ParamType::Texture, 0, 0, 0}, NamedBinding::Texture},
        {{ParamType::Texture2D, 0, 0, 0}, NamedBinding::Texture},
        {{ParamType::Texture2D, 0, 0, 2}, NamedBinding::Rejected},
        {{ParamType::TextureCube, 0, 0, 0}, NamedBinding::Rejected},
        {{ParamType::Sampler2D, 0, 0, 0}, NamedBinding::Nothing},
        {{ParamType::SamplerCube, 0, 0, 3}, NamedBinding::Nothing},
        {{ParamType::Sampler1D, 0, 0, 0}, NamedBinding::Rejected},
        {i(), NamedBinding::Rejected},
        {{ParamType::Bool, 1, 1, 0}, NamedBinding::Rejected},
        {{ParamType::String, 0, 0, 0}, NamedBinding::Rejected},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyByName(c.shape), c.expected)
            << int(c.shape.type) << " " << c.shape.rows << "x" << c.shape.columns;
}

// One light index runs through all the arrays, so the shortest sets the limit: counts of 8, 2 and
// 4 leave room for 2 lights. With no arrays the capacity is 0. Counts and total colours are not
// light arrays and must not take part in the minimum.
TEST(LightArrays, CapacityIsTheSmallestDeclaredCount)
{
    EXPECT_EQ(lightCapacity({}), 0u);
    EXPECT_EQ(lightCapacity({4, 4, 4}), 4u);
    EXPECT_EQ(lightCapacity({8, 2, 4}), 2u);
    EXPECT_TRUE(isLightArray(EngineSemantic::LightsDeviceID));
    EXPECT_TRUE(isLightArray(EngineSemantic::LightsXFormFromCamera));
    EXPECT_FALSE(isLightArray(EngineSemantic::LightsNumber));
    EXPECT_FALSE(isLightArray(EngineSemantic::LightsTotalDiffuse));
}

// The first value is the total as passed in; the others are sums of two of the three counts. With
// 1, 3 and 2 these are 1+3=4, 1+2=3 and 3+2=5, in that order.
TEST(LightArrays, TotalNumberValuesFollowTheDeclaredElements)
{
    const std::array<int, 3> counts = {1, 3, 2};
    // A parameter that is not an array (0 elements) still receives one value, just like an array
    // of one.
    EXPECT_EQ(totalNumberValues(counts, 6, 0), std::vector<int>({6}));
    EXPECT_EQ(totalNumberValues(counts, 6, 1), std::vector<int>({6}));
    // The total passed here is 4 although the counts add up to 6, which shows that the first value
    // is taken as given. The second 4 is the sum 1+3.
    EXPECT_EQ(totalNumberValues(counts, 4, 2), std::vector<int>({4, 4}));
    EXPECT_EQ(totalNumberValues(counts, 6, 4), std::vector<int>({6, 4, 3, 5}));
    // Four values are all there are, so a longer array does not lengthen the result.
    EXPECT_EQ(totalNumberValues(counts, 6, 9), std::vector<int>({6, 4, 3, 5}));
}

TEST(PassWalk, SequencesForZeroOneAndTwoPasses)
{
    // What one step asks of the caller: whether to draw, whether to end the pass before, and which
    // pass to begin, with -1 for none.
    struct Expect {
        bool result, end;
        int begin;
    };
    // Simulates an effect that has just been begun: the index starts at 0 and is carried from step
    // to step, since stepPass advances it. Steps go on after a false result, which is how a second
    // loop over the same effect looks.
    auto walk = [](int count, int steps) {
        std::vector<Expect> out;
        int index = 0;
        for (int k = 0; k < steps; ++k) {
            PassStep s = stepPass(count, index);
            out.push_back({s.result, s.endPrevious, s.beginPass});
        }
        return out;
    };
    // Sizes are compared first, so that indexing b by a's length stays in range.
    auto same = [](const std::vector<Expect>& a, const std::vector<Expect>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (a[k].result != b[k].result || a[k].end != b[k].end || a[k].begin != b[k].begin)
                return false;
        return true;
    };
    // No passes: false at once.
    EXPECT_TRUE(same(walk(0, 1), {{false, false, -1}}));
    // One pass, three loops: the first begins the pass, the later ones draw once without a pass.
    EXPECT_TRUE(same(walk(1, 6), {{true, false, 0},
                                  {false, false, -1},
                                  {true, false, -1},
                                  {false, false, -1},
                                  {true, false, -1},
                                  {false, false, -1}}));
    // Two passes: true, true, false; the second ends pass 0 and begins pass 1.
    EXPECT_TRUE(same(walk(2, 3), {{true, false, 0}, {true, true, 1}, {false, false, -1}}));
}

// With two passes a begun effect would start pass 0 here. The index -3 stops that, and it must
// stay -3 so that repeated calls remain without effect.
TEST(PassWalk, NothingHappensOutsideABegunEffect)
{
    int index = -3;
    PassStep s = stepPass(2, index);
    EXPECT_FALSE(s.result);
    EXPECT_EQ(s.beginPass, -1);
    EXPECT_EQ(index, -3);
}

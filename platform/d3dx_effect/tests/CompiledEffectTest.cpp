/*
 * Checks the binary form of an effect in both directions: what is written must read back
 * unchanged, and damaged input must end in an EffectError. One effect text is parsed and given
 * shader code by hand, and most tests start from that result. The corruption cases alter the
 * parsed structure, not the bytes, so the writer still produces a well-formed stream and the
 * reader has to notice the bad content.
 */
#include "platform/d3dx_effect/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

using namespace Tk3D::Fx;
using namespace Tk3D::Fx::Testing;

namespace {

// The tests index into this text by position: tint is parameter 1, smp is parameter 4, and in the
// pass Texture[0] is state 1 and VertexShader state 4. Reordering or inserting declarations shifts
// those indices.
const char* const kEffect = R"(
float4x4 wvp : WORLDVIEWPROJECTION < string space = "world"; >;
float4 tint : register(c4) = {1, 0.5, 0.25, 1};
int counts[3] = {1, 2, 3};
texture tex;
sampler2D smp = sampler_state { Texture = <tex>; MinFilter = Linear; };
technique lit < string _pipe_maps = "mainMap 0"; > {
  pass p0 < int order = 1; > {
    CullMode = None; Texture[0] = <tex>; ColorOp[0] = Modulate; MaterialDiffuse = <tint>;
    VertexShader = asm { vs_1_1
      dcl_position v0
      m4x4 oPos, v0, c0
      mov oD0, c4 };
    PixelShader = compile ps_2_0 mainPs();
  }
}
)";

// Gives every shader code as the device layer does before writing: shader model 1 for the
// assembly, a ps_2_0 "mov" with a comment before it for the compiled one.
EffectData built()
{
    EffectData e = parse(kEffect);
    e.shaders[0].code = {0xFFFE0101u, 0x00000001u, 0x800F0000u, 0x90E40000u, 0x0000FFFFu};
    // Tokens by index: 0 version, 1 a comment header with length 1, 2 its payload, 3 a mov with
    // length 2, 4 and 5 its operands, 6 the end token. The corruption table patches indices 1 and
    // 3, so this layout must stay.
    e.shaders[1].code = {0xFFFF0200u, 0x0001FFFEu, 0x42424242u, 0x02000001u, 0x800F0800u, 0xA0E40000u, 0x0000FFFFu};
    return e;
}

} // namespace

TEST(CompiledEffect, RoundTripsEveryField)
{
    EffectData e = built();
    std::vector<uint8_t> bytes = writeCompiledEffect(e);
    ASSERT_TRUE(isCompiledEffect(bytes.data(), bytes.size()));
    EffectData r = readCompiledEffect(bytes.data(), bytes.size());
    // Writing what was read gives the same bytes, so every field survived.
    EXPECT_EQ(writeCompiledEffect(r), bytes);
    // Stops the test on a wrong count, since the checks below index up to parameter 4.
    ASSERT_EQ(r.parameters.size(), 5u);
    EXPECT_EQ(r.parameters[0].semantic, "WORLDVIEWPROJECTION");
    EXPECT_EQ(r.parameters[0].annotations[0].text, "world");
    EXPECT_EQ(r.parameters[1].registerSet, 'c');
    EXPECT_EQ(r.parameters[4].samplerStates.size(), 2u);
    EXPECT_EQ(r.techniques[0].passes[0].states.size(), 6u);
    // Assembly keeps its source for building at load; shader model 2 code is stored.
    EXPECT_TRUE(r.shaders[0].code.empty());
    EXPECT_EQ(r.shaders[0].source, e.shaders[0].source);
    EXPECT_EQ(r.shaders[1].code, e.shaders[1].code);
    EXPECT_TRUE(r.shaders[1].source.empty());
}

TEST(CompiledEffect, EveryTruncationIsRejected)
{
    std::vector<uint8_t> bytes = writeCompiledEffect(built());
    // The full length is left out of the loop because that input is valid; the streamed n tells
    // which cut was accepted.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(readCompiledEffect(bytes.data(), n), EffectError) << n;
}

TEST(CompiledEffect, TextIsNotTakenForTheCompiledForm)
{
    std::string text = kEffect;
    EXPECT_FALSE(isCompiledEffect(text.data(), text.size()));
    EXPECT_THROW(readCompiledEffect(text.data(), text.size()), EffectError);
}

struct Corruption {
    const char* name;
    void (*apply)(EffectData&);
};

class CorruptReferences : public ::testing::TestWithParam<Corruption> {};

TEST_P(CorruptReferences, AreRejected)
{
    EffectData e = built();
    GetParam().apply(e);
    // Writing stays outside the expectation, so an exception here fails the case: the rejection
    // has to come from the reader.
    std::vector<uint8_t> bytes = writeCompiledEffect(e);
    EXPECT_THROW(readCompiledEffect(bytes.data(), bytes.size()), EffectError);
}

// Each entry breaks one rule and leaves the rest intact. Index 99 exceeds the five parameters, and
// parameter 1 exists but is a float4, not a texture. Token 0x05000001 claims five operands where
// three tokens remain.
INSTANTIATE_TEST_SUITE_P(
    Table, CorruptReferences,
    ::testing::Values(
        Corruption{"parameter index", [](EffectData& e) { e.techniques[0].passes[0].states[1].parameter = 99; }},
        Corruption{"shader index", [](EffectData& e) { e.techniques[0].passes[0].states[4].shader = 7; }},
        Corruption{"texture state from a float",
                   [](EffectData& e) { e.techniques[0].passes[0].states[1].parameter = 1; }},
        Corruption{"value size", [](EffectData& e) { e.parameters[1].value.pop_back(); }},
        Corruption{"dimensions", [](EffectData& e) { e.parameters[1].columns = 9; }},
        Corruption{"shader end token", [](EffectData& e) { e.shaders[1].code.back() = 0; }},
        Corruption{"instruction longer than the code", [](EffectData& e) { e.shaders[1].code[3] = 0x05000001u; }},
        Corruption{"comment longer than the code", [](EffectData& e) { e.shaders[1].code[1] = 0x0009FFFEu; }},
        Corruption{"end token inside", [](EffectData& e) { e.shaders[1].code[3] = 0x0000FFFFu; }},
        Corruption{"vertex code for a pixel shader", [](EffectData& e) { e.shaders[1].code[0] = 0xFFFE0200u; }},
        Corruption{"pixel shader in vertex slot", [](EffectData& e) { e.shaders[0].pixel = true; }},
        Corruption{"matrix literal size",
                   [](EffectData& e) {
                       StateAssignment s;
                       s.kind = StateKind::Transform;
                       s.valueKind = ValueKind::Matrix;
                       s.literal = {1, 2, 3};
                       e.techniques[0].passes[0].states.push_back(s);
                   }}),
    Tk3D::Testing::CaseName());

TEST(CompiledEffect, HugeCountsAreRejectedBeforeAllocating)
{
    // The last four bytes are 0x7FFFFFFF in little-endian order, with no data behind them. A
    // reader that reserved memory from such a count could fail with an allocation error, which is
    // not an EffectError.
    std::vector<uint8_t> bytes = {'T', 'K', 'F', 'X', 1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f};
    EXPECT_THROW(readCompiledEffect(bytes.data(), bytes.size()), EffectError);
}

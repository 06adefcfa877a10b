// Running texture-shader code per texel: captured compiler output and one case per instruction.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <cmath>
#include <functional>

#include "platform/d3dx_texshader/ConstantTable.h"
#include "platform/d3dx_texshader/Evaluator.h"
#include "platform/d3dx_texshader/tests/CodeBuilder.h"

using namespace Tk3D::Tx;
using namespace Tk3D::Tx::Testing;

namespace {

// Pairs a captured file with the same function written in C++. It is called with the position and
// the texel size, in the order in which run() takes them.
struct CapturedCase {
    const char* file;
    std::function<Float4(const Float4& p, const Float4& s)> expected;
};

void expectNear(const Float4& actual, const Float4& expected, const std::string& what)
{
    // The tolerance is absolute, which suits results of the small magnitudes used here. The
    // component index in the message shows which channel is off.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

} // namespace

class CapturedCode : public testing::TestWithParam<CapturedCase> {};

TEST_P(CapturedCode, ComputesWhatTheFunctionSays)
{
    std::vector<uint8_t> bytes = readDataFile(GetParam().file);
    // An unreadable file comes back empty, so this reports the missing data by name before the
    // reader can throw on it.
    ASSERT_FALSE(bytes.empty()) << GetParam().file;
    ShaderCode code = readShaderCode(bytes.data(), bytes.size());
    // No registers are passed: these functions use no uniforms, and their literal constants come
    // from definitions in the code.
    Evaluator evaluator(code, {});
    // No point has y = 0, because one of the functions divides by it. The x values 0.125 and 0.5
    // reach the lower and the upper end of the clamp, and the last two points add negative
    // coordinates as a cube face has them.
    const Float4 points[] = {{0.125f, 0.875f, 0, 0}, {0.5f, 0.25f, 0, 0}, {0.9f, 0.6f, -0.3f, 0}, {-1, 0.5f, 1, 0}};
    const Float4 size = {0.25f, 0.5f, 0.125f, 0};
    for (const Float4& p : points)
        expectNear(evaluator.run(p, size), GetParam().expected(p, size), GetParam().file);
}

// The comment before each case gives the source expression, and the lambda works it out by hand.
// For lerp.tx the point (0.125, 0.875) gives 0.125 + 0.75 * 0.3 = 0.35. For cross.tx the x
// component of (u, v, 1) x (1, u, v) is v * v - 1 * u.
INSTANTIATE_TEST_SUITE_P(
    CompilerOutput, CapturedCode,
    testing::Values(
        // float4(uv, 0, 1)
        CapturedCase{"plane_uv.tx",
                     [](const Float4& p, const Float4&) {
                         return Float4{p[0], p[1], 0, 1};
                     }},
        // float4(p * 0.5 + 0.5, 1)
        CapturedCase{"cube_scaled.tx",
                     [](const Float4& p, const Float4&) {
                         return Float4{p[0] * 0.5f + 0.5f, p[1] * 0.5f + 0.5f, p[2] * 0.5f + 0.5f, 1};
                     }},
        // float4(p, size.x)
        CapturedCase{"cube_inputs.tx",
                     [](const Float4& p, const Float4& s) {
                         return Float4{p[0], p[1], p[2], s[0]};
                     }},
        // float4(lerp(uv.x, uv.y, 0.3), 0, 0, 1)
        CapturedCase{"lerp.tx",
                     [](const Float4& p, const Float4&) {
                         return Float4{p[0] + (p[1] - p[0]) * 0.3f, 0, 0, 1};
                     }},
        // float4(uv.x / uv.y, 0, 0, 1)
        CapturedCase{"divide.tx",
                     [](const Float4& p, const Float4&) {
                         return Float4{p[0] / p[1], 0, 0, 1};
                     }},
        // float4(clamp(uv.x, 0.2, 0.4), 0, 0, 1)
        CapturedCase{"clamp.tx",
                     [](const Float4& p, const Float4&) {
                         return Float4{std::fmin(std::fmax(p[0], 0.2f), 0.4f), 0, 0, 1};
                     }},
        // float4(cross(float3(uv, 1), float3(1, uv)).x, 0, 0, 1)
        CapturedCase{"cross.tx",
                     [](const Float4& p, const Float4&) {
                         return Float4{p[1] * p[1] - p[0], 0, 0, 1};
                     }}),
    Tk3D::Testing::CaseName());

TEST(Evaluator, ReadsUniformsFromTheRegistersItIsGiven)
{
    // float time; float4 k; float4(uv.x + time, uv.y, 0.25, 1) * k
    std::vector<uint8_t> bytes = readDataFile("time_and_vector.tx");
    ShaderCode code = readShaderCode(bytes.data(), bytes.size());
    ConstantStore store(readConstantTable(code.constantTable.data(), code.constantTable.size()));
    const float time = 2.0f;
    const float k[] = {1, 2, 4, 0.5f};
    store.setFloats(size_t(store.find("time")), &time, 1);
    store.setFloats(size_t(store.find("k")), k, 4);
    // The registers are fetched after both writes, so they hold the new values.
    Evaluator evaluator(code, store.registers());
    // Traced through: (0.25 + 2) * 1 = 2.25, 0.75 * 2 = 1.5, 0.25 * 4 = 1 and 1 * 0.5 = 0.5.
    expectNear(evaluator.run({0.25f, 0.75f, 0, 0}, {}), {2.25f, 1.5f, 1.0f, 0.5f}, "time and k");
}

namespace {

// One instruction applied to c0, c1 and c2 in that order, of which it takes the first sourceCount.
struct OpCase {
    const char* name;
    uint32_t opcode;
    uint32_t sourceCount;
    Float4 expected;
    // ORed into the destination token. The shift is a signed four-bit exponent in bits 24 to 27: 1
    // doubles, and 0xF is -1 and halves, so -2 becomes -1. Saturate clamps to 0..1, so -2 becomes
    // 0 and 4 becomes 1.
    uint32_t destinationBits = 0; // saturate, shift
};

} // namespace

class Instructions : public testing::TestWithParam<OpCase> {};

// Sources are c0 = (0.5, -2, 4, 0.25), c1 = (2, 3, -1, 4), c2 = (1, 1, 1, 0.5).
TEST_P(Instructions, ComputeTheirDocumentedResult)
{
    const OpCase& c = GetParam();
    CodeBuilder b;
    b.def(0, 0.5f, -2, 4, 0.25f).def(1, 2, 3, -1, 4).def(2, 1, 1, 1, 0.5f);
    // The destination comes first and counts towards the instruction length, so an instruction
    // with two sources has length 3.
    std::vector<uint32_t> params = {color() | c.destinationBits};
    for (uint32_t i = 0; i < c.sourceCount; ++i)
        params.push_back(constant(i));
    // Built with raw() because op() takes an initializer list, whose length cannot vary with
    // sourceCount.
    b.raw(c.opcode | uint32_t(params.size()) << 24);
    for (uint32_t p : params)
        b.raw(p);
    std::vector<uint32_t> t = b.end();
    ShaderCode code = readShaderCode(t.data(), t.size() * 4);
    expectNear(Evaluator(code, {}).run({}, {}), c.expected, c.name);
}

// Cases marked (w) read the w of their sources: rcp is 1 / 0.25 = 4, log is log2(0.25) = -2 and
// pow is 0.25^4 = 0.00390625. lrp is c0 * (c1 - c2) + c2, in x 0.5 * (2 - 1) + 1 = 1.5. cnd picks
// c1 where c0 > 0.5, so x, exactly 0.5, takes c2, while cmp tests c0 >= 0. nrm divides all four
// components by the length of xyz, sqrt(0.25 + 4 + 16) = 4.5. dp2add adds the third source's w: 1
// - 6 + 0.5 = -4.5.
INSTANTIATE_TEST_SUITE_P(
    EveryArithmeticInstruction, Instructions,
    testing::Values(OpCase{"mov", OpMov, 1, {0.5f, -2, 4, 0.25f}}, OpCase{"add", OpAdd, 2, {2.5f, 1, 3, 4.25f}},
                    OpCase{"sub", OpSub, 2, {-1.5f, -5, 5, -3.75f}}, OpCase{"mul", OpMul, 2, {1, -6, -4, 1}},
                    OpCase{"mad", OpMad, 3, {2, -5, -3, 1.5f}}, OpCase{"rcp (w)", OpRcp, 1, {4, 4, 4, 4}},
                    OpCase{"rsq (w)", OpRsq, 1, {2, 2, 2, 2}}, OpCase{"dp3", OpDp3, 2, {-9.f, -9.f, -9.f, -9.f}},
                    OpCase{"dp4", OpDp4, 2, {-8, -8, -8, -8}}, OpCase{"min", OpMin, 2, {0.5f, -2, -1, 0.25f}},
                    OpCase{"max", OpMax, 2, {2, 3, 4, 4}}, OpCase{"slt", OpSlt, 2, {1, 1, 0, 1}},
                    OpCase{"sge", OpSge, 2, {0, 0, 1, 0}},
                    OpCase{"exp (w)", OpExp, 1, {1.189207f, 1.189207f, 1.189207f, 1.189207f}},
                    OpCase{"log (w)", OpLog, 1, {-2, -2, -2, -2}}, OpCase{"lrp", OpLrp, 3, {1.5f, -3, -7, 1.375f}},
                    OpCase{"frc", OpFrc, 1, {0.5f, 0, 0, 0.25f}},
                    OpCase{"pow (w)", OpPow, 2, {0.00390625f, 0.00390625f, 0.00390625f, 0.00390625f}},
                    OpCase{"crs", OpCrs, 2, {-10, 8.5f, 5.5f, 0}}, OpCase{"abs", OpAbs, 1, {0.5f, 2, 4, 0.25f}},
                    OpCase{"sgn", OpSgn, 3, {1, -1, 1, 1}},
                    OpCase{"nrm", OpNrm, 1, {0.5f / 4.5f, -2 / 4.5f, 4 / 4.5f, 0.25f / 4.5f}},
                    OpCase{"sincos (w)", OpSinCos, 1, {std::cos(0.25f), std::sin(0.25f), 0, 0}},
                    OpCase{"cnd", OpCnd, 3, {1, 1, -1, 0.5f}}, OpCase{"cmp", OpCmp, 3, {2, 1, -1, 4}},
                    OpCase{"dp2add", OpDp2Add, 3, {-4.5f, -4.5f, -4.5f, -4.5f}},
                    OpCase{"mov_sat", OpMov, 1, {0.5f, 0, 1, 0.25f}, 0x00100000u},
                    OpCase{"mov_x2", OpMov, 1, {1, -4, 8, 0.5f}, 0x01000000u},
                    OpCase{"mov_d2", OpMov, 1, {0.25f, -1, 2, 0.125f}, 0x0F000000u}),
    Tk3D::Testing::CaseName());

TEST(Evaluator, AppliesSourceModifiersSwizzlesAndWriteMasks)
{
    // The first mov fills all four components with 0.25, and the others each replace one, so a
    // mask that wrote too much would show in x. The results are y = 1 - 0.5, z = -|-0.75| and w =
    // 2 * 1 - 1.
    std::vector<uint32_t> t = CodeBuilder()
                                  .def(0, 0.25f, 0.5f, -0.75f, 1)
                                  .op(OpMov, {color(0xF), constant(0, 0x00)})     // c0.xxxx
                                  .op(OpMov, {color(0x2), constant(0, 0xE4, 6)})  // 1 - c0 into y
                                  .op(OpMov, {color(0x4), constant(0, 0xAA, 12)}) // -|c0.z| into z
                                  .op(OpMov, {color(0x8), constant(0, 0xFF, 4)})  // 2 * c0.w - 1 into w
                                  .end();
    ShaderCode code = readShaderCode(t.data(), t.size() * 4);
    expectNear(Evaluator(code, {}).run({}, {}), {0.25f, 0.5f, -0.75f, 1}, "modifiers");
}

TEST(Evaluator, DefinitionsOverrideTheRegistersAndTempsStartAtZero)
{
    // c1 is defined as 9 in the code and given as 100 in the registers, so a sum of 10 in x shows
    // that the definition wins. r5 is read without having been written and must add 0.
    std::vector<uint32_t> t = CodeBuilder()
                                  .def(1, 9, 9, 9, 9)
                                  .op(OpAdd, {temp(0), constant(0), constant(1)})
                                  .op(OpAdd, {color(), srcTemp(0), srcTemp(5)})
                                  .end();
    ShaderCode code = readShaderCode(t.data(), t.size() * 4);
    const std::vector<float> registers = {1, 2, 3, 4, 100, 100, 100, 100};
    Evaluator evaluator(code, registers);
    expectNear(evaluator.run({}, {}), {10, 11, 12, 13}, "first texel");
    // The same evaluator runs again, as it does from texel to texel, and must not depend on the
    // run before.
    expectNear(evaluator.run({}, {}), {10, 11, 12, 13}, "second texel");
}

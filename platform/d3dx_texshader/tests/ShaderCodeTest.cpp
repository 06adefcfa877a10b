// Reading compiled texture-shader code: captured compiler output and malformed code.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "platform/d3dx_texshader/ShaderCode.h"
#include "platform/d3dx_texshader/tests/CodeBuilder.h"

using namespace Tk3D::Tx;
using namespace Tk3D::Tx::Testing;

TEST(ShaderCode, ReadsTheCompilerOutputForAPlaneFunction)
{
    std::vector<uint8_t> bytes = readDataFile("plane_uv.tx");
    ASSERT_FALSE(bytes.empty());
    ShaderCode code = readShaderCode(bytes.data(), bytes.size());
    // A pixel shader of model 1, whose instruction tokens carry no length, so the reader must know
    // how many parameters an opcode takes.
    EXPECT_EQ(code.version, 0xFFFF0100u);
    EXPECT_EQ(code.definitions.size(), 6u);
    EXPECT_EQ(code.instructions.size(), 15u);
    EXPECT_FALSE(code.constantTable.empty());
    // The tokens keep the whole code, including the version, comment and end tokens.
    EXPECT_EQ(code.tokens.size() * 4, bytes.size());
    const Instruction& first = code.instructions.front();
    EXPECT_EQ(first.opcode, uint32_t(OpMov));
    EXPECT_EQ(first.sources[0].file, RegisterFile::Input);
    // Reads as xyxx: the components past the two used ones repeat x.
    EXPECT_EQ(first.sources[0].swizzle, (std::array<uint8_t, 4>{0, 1, 0, 0}));
    EXPECT_EQ(code.instructions.back().destination.file, RegisterFile::Output);
}

TEST(ShaderCode, ReadsModelTwoInstructionLengthsAndModifiers)
{
    // Three instructions go in but two come out, because the declaration is read without being
    // listed. In the mov, 0x00100000 is the saturate bit, 0x1B reverses the components to wzyx and
    // modifier 1 negates.
    std::vector<uint32_t> t = CodeBuilder()
                                  .op(OpDcl, {0x80000000u, 0x900F0000u})
                                  .op(OpMov, {temp(0) | 0x00100000u, constant(3, 0x1B, 1)})
                                  .op(OpMov, {color(), srcTemp(0)})
                                  .end();
    ShaderCode code = readShaderCode(t.data(), t.size() * 4);
    ASSERT_EQ(code.instructions.size(), 2u);
    const Instruction& mov = code.instructions[0];
    EXPECT_TRUE(mov.destination.saturate);
    EXPECT_EQ(mov.sources[0].file, RegisterFile::Constant);
    EXPECT_EQ(mov.sources[0].index, 3u);
    EXPECT_EQ(mov.sources[0].modifier, SourceModifier::Negate);
    EXPECT_EQ(mov.sources[0].swizzle, (std::array<uint8_t, 4>{3, 2, 1, 0}));
}

// The name serves as the failure message, and the tokens are the complete code including its
// version.
struct BadCode {
    const char* name;
    std::vector<uint32_t> tokens;
};

class ShaderCodeErrors : public testing::TestWithParam<BadCode> {};

TEST_P(ShaderCodeErrors, AreRefused)
{
    const BadCode& bad = GetParam();
    EXPECT_THROW(readShaderCode(bad.tokens.data(), bad.tokens.size() * 4), TxError) << bad.name;
}

// Each case breaks one rule in otherwise plausible code. The overlong instruction claims 9
// parameters where two tokens follow, and the overlong comment claims 40 where one does. The add
// has the right length for its tokens but lacks its second source. The def of a temp has the
// proper five parameters, so its register file is what must be refused. The pow is written without
// a length, as model 1 requires, but that model has no such instruction.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ShaderCodeErrors,
    testing::Values(
        BadCode{"no end token", {0xFFFF0200u, OpMov | 2u << 24, temp(0), constant(0)}},
        BadCode{"vertex shader version 4", {0xFFFE0400u, 0xFFFFu}}, BadCode{"unknown kind", {0x12340100u, 0xFFFFu}},
        BadCode{"instruction longer than the code", {0xFFFF0200u, OpMov | 9u << 24, temp(0), 0xFFFFu}},
        BadCode{"comment longer than the code", {0xFFFF0200u, 0xFFFEu | 40u << 16, 0xFFFFu}},
        BadCode{"loop", {0xFFFF0200u, 27u | 2u << 24, 0xF0E40000u, 0xF0E40000u, 0xFFFFu}},
        BadCode{"temp register 40", CodeBuilder().op(OpMov, {temp(40), constant(0)}).end()},
        BadCode{"input register 2", CodeBuilder().op(OpMov, {temp(0), input(2)}).end()},
        BadCode{"constant register 300", CodeBuilder().op(OpMov, {temp(0), constant(300)}).end()},
        BadCode{"relative addressing", CodeBuilder().op(OpMov, {temp(0), constant(0) | 0x2000u, 0xB0000000u}).end()},
        BadCode{"too few sources", CodeBuilder().op(OpAdd, {temp(0), constant(0)}).end()},
        BadCode{"write to a constant", CodeBuilder().op(OpMov, {constant(0), constant(1)}).end()},
        BadCode{"def of a temp", CodeBuilder().op(OpDef, {temp(0), 0, 0, 0, 0}).end()},
        BadCode{"model-1 pow", {0xFFFF0100u, OpPow, temp(0), constant(0), constant(1), 0xFFFFu}},
        BadCode{
            "predicated",
            CodeBuilder().raw(OpMov | 3u << 24 | 0x10000000u).raw(temp(0)).raw(0xB0000000u).raw(constant(0)).end()}),
    Tk3D::Testing::CaseName());

TEST(ShaderCode, RefusesSizesThatAreNotWholeTokens)
{
    // The shortest code the reader accepts: a version token and an end token, 8 bytes.
    const uint32_t tokens[] = {0xFFFF0200u, 0xFFFFu};
    // Seven bytes end inside the second token. Four bytes are a whole token, but they leave the
    // code without its end, and a null pointer is refused even with a plausible size.
    EXPECT_THROW(readShaderCode(tokens, 7), TxError);
    EXPECT_THROW(readShaderCode(tokens, 4), TxError);
    EXPECT_THROW(readShaderCode(nullptr, 8), TxError);
    EXPECT_NO_THROW(readShaderCode(tokens, 8));
}

/*
 * Checks how effect text becomes EffectData, with no device involved. The tests hand a short text
 * to parse and inspect the parameters, techniques, passes and shaders that come back, or hand a
 * faulty one to parseError and compare the whole message. Parameter declarations, pass states and
 * errors are table-driven, so a new case there is one more row; the other tests cover results that
 * span several declarations. Links between parts of the result are indices: a state names its
 * parameter or shader by position, with -1 for none, so the order of declarations in a test text
 * matters.
 */
#include "platform/d3dx_effect/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

using namespace Tk3D::Fx;
using namespace Tk3D::Fx::Testing;

// One declaration of a parameter that must be called x, with the shape it should get. An elements
// count of 0 means that it is not an array, and objects such as textures have 0 rows and columns.
struct ParamCase {
    const char* text;
    ParamClass cls;
    ParamType type;
    uint32_t rows, columns, elements;
    // Empty when the declaration gives no initial value, and also for objects; the text of the
    // string case is not compared here.
    std::vector<float> value; // floats, or ints/bools written as floats
};

class ParameterDeclarations : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParameterDeclarations, GiveClassTypeShapeAndValue)
{
    const ParamCase& c = GetParam();
    EffectData e = parse(c.text);
    ASSERT_EQ(e.parameters.size(), 1u);
    const Parameter& p = e.parameters[0];
    EXPECT_EQ(p.name, "x");
    EXPECT_EQ(p.cls, c.cls);
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.rows, c.rows);
    EXPECT_EQ(p.columns, c.columns);
    EXPECT_EQ(p.elements, c.elements);
    // The sizes must agree before the loop indexes both vectors.
    ASSERT_EQ(p.value.size(), c.value.size());
    for (size_t i = 0; i < c.value.size(); ++i) {
        // Values are stored as 32-bit words. A float is kept as its bit pattern and has to be
        // turned back by asFloat, while ints and bools are plain integers, so -2 is compared as a
        // signed number.
        if (p.type == Tk3D::Fx::ParamType::Float)
            EXPECT_FLOAT_EQ(asFloat(p.value[i]), c.value[i]) << i;
        else
            EXPECT_EQ(static_cast<int32_t>(p.value[i]), static_cast<int32_t>(c.value[i])) << i;
    }
}

// Some rows fix less obvious rules: half counts as Float, a plain matrix is a float4x4 stored by
// columns, and a trailing comma in an initialiser is allowed. The values of a float2x2 stay in
// written order, 1, 2, 3, 4, although its class is MatrixColumns.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterDeclarations,
    ::testing::Values(
        ParamCase{"float x;", ParamClass::Scalar, ParamType::Float, 1, 1, 0, {}},
        ParamCase{"float x = -0.5f;", ParamClass::Scalar, ParamType::Float, 1, 1, 0, {-0.5f}},
        ParamCase{"half3 x = {1, 2, 3};", ParamClass::Vector, ParamType::Float, 1, 3, 0, {1, 2, 3}},
        ParamCase{"float4 x = float4(1, 0.5, 0, 1);", ParamClass::Vector, ParamType::Float, 1, 4, 0, {1, 0.5f, 0, 1}},
        ParamCase{"float4x4 x;", ParamClass::MatrixColumns, ParamType::Float, 4, 4, 0, {}},
        ParamCase{"row_major float4x3 x;", ParamClass::MatrixRows, ParamType::Float, 4, 3, 0, {}},
        ParamCase{"matrix x;", ParamClass::MatrixColumns, ParamType::Float, 4, 4, 0, {}},
        ParamCase{"float2x2 x = {{1,2},{3,4}};", ParamClass::MatrixColumns, ParamType::Float, 2, 2, 0, {1, 2, 3, 4}},
        ParamCase{"int x = 0x10;", ParamClass::Scalar, ParamType::Int, 1, 1, 0, {16}},
        ParamCase{"int x[3] = {1, -2, 3};", ParamClass::Scalar, ParamType::Int, 1, 1, 3, {1, -2, 3}},
        ParamCase{"bool x = true;", ParamClass::Scalar, ParamType::Bool, 1, 1, 0, {1}},
        ParamCase{"uniform const float4 x[2] = { float4(1,2,3,4), {5,6,7,8}, };",
                  ParamClass::Vector,
                  ParamType::Float,
                  1,
                  4,
                  2,
                  {1, 2, 3, 4, 5, 6, 7, 8}},
        ParamCase{"texture2D x;", ParamClass::Object, ParamType::Texture2D, 0, 0, 0, {}},
        ParamCase{"samplerCUBE x;", ParamClass::Object, ParamType::SamplerCube, 0, 0, 0, {}},
        ParamCase{"string x = \"a\\\"b\";", ParamClass::Object, ParamType::String, 0, 0, 0, {}}),
    Tk3D::Testing::CaseName());

TEST(EffectParser, ReadsSemanticsRegistersAnnotationsAndStrings)
{
    EffectData e = parse(R"(
        float4x4 World : WORLD < string UIName = "world"; int2 _size = {256, 128}; >;
        float4 tint : register(c4);
        string name = "hello";
        texture tex : tex2DGen < string _function = "make"; >;
    )");
    ASSERT_EQ(e.parameters.size(), 4u);
    EXPECT_EQ(e.parameters[0].semantic, "WORLD");
    ASSERT_EQ(e.parameters[0].annotations.size(), 2u);
    EXPECT_EQ(e.parameters[0].annotations[0].name, "UIName");
    EXPECT_EQ(e.parameters[0].annotations[0].text, "world");
    EXPECT_EQ(e.parameters[0].annotations[1].value, (std::vector<uint32_t>{256, 128}));
    // The register name is split into its letter and its number, so c4 becomes 'c' and 4.
    EXPECT_EQ(e.parameters[1].registerSet, 'c');
    EXPECT_EQ(e.parameters[1].registerIndex, 4u);
    EXPECT_EQ(e.parameters[2].text, "hello");
    EXPECT_EQ(e.parameters[3].semantic, "tex2DGen");
}

TEST(EffectParser, ReadsSamplerStatesWithTextureFromParameter)
{
    EffectData e = parse(R"(
        texture diffuseMap;
        sampler2D s = sampler_state { Texture = <diffuseMap>; MinFilter = Linear; AddressU = Clamp; };
    )");
    // The texture is declared first, so the sampler is parameter 1, and its Texture state refers
    // back to parameter 0.
    const Parameter& s = e.parameters[1];
    ASSERT_EQ(s.samplerStates.size(), 3u);
    EXPECT_EQ(s.samplerStates[0].kind, StateKind::Texture);
    EXPECT_EQ(s.samplerStates[0].parameter, 0);
    EXPECT_EQ(s.samplerStates[1].kind, StateKind::SamplerState);
    // Names are turned into the numbers that Direct3D uses: MinFilter becomes code 6, Linear 2 and
    // Clamp 3.
    EXPECT_EQ(s.samplerStates[1].code, 6u);
    EXPECT_EQ(s.samplerStates[1].literal, (std::vector<uint32_t>{2}));
    EXPECT_EQ(s.samplerStates[2].literal, (std::vector<uint32_t>{3}));
}

// One assignment in a pass and the state it should give. The index is the number in brackets, or 0
// without one. A value is either literal words or the position of a parameter; in the first case
// parameter is -1, in the second literal is empty. NULL gives neither.
struct StateCase {
    const char* assignment;
    StateKind kind;
    uint32_t code, index;
    std::vector<uint32_t> literal;
    int32_t parameter;
};

class PassStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(PassStates, GiveKindCodeIndexAndValue)
{
    const StateCase& c = GetParam();
    // The order of these declarations fixes the parameter numbers used in the table: tex is 0,
    // color 1, ref 2 and smp 3.
    std::string text = std::string("texture tex; float4 color; int ref; sampler smp;\n"
                                   "technique t { pass p { ") +
                       c.assignment + " } }";
    EffectData e = parse(text);
    ASSERT_EQ(e.techniques.size(), 1u);
    ASSERT_EQ(e.techniques[0].passes[0].states.size(), 1u);
    const StateAssignment& s = e.techniques[0].passes[0].states[0];
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.index, c.index);
    EXPECT_EQ(s.literal, c.literal);
    EXPECT_EQ(s.parameter, c.parameter);
}

// The bit patterns of the floats 1.0, 0.5 and 0.0, because literals are compared as raw words.
const uint32_t kOne = 0x3f800000u, kHalf = 0x3f000000u, kZero = 0;

// Flags joined with | are combined: Red, Green and Alpha are 1 | 2 | 8 = 11, and Texture |
// Complement is 2 | 0x10 = 0x12. A colour written as {1, 0, 0, 1} is packed to 0xffff0000 for a
// render state, but stays four floats for a material. WorldTransform[1] gets code 256 + 1 = 257.
// State and value names match in any case.
INSTANTIATE_TEST_SUITE_P(
    Table, PassStates,
    ::testing::Values(
        StateCase{"ZEnable = true;", StateKind::RenderState, 7, 0, {1}, -1},
        StateCase{"cullmode = none;", StateKind::RenderState, 22, 0, {1}, -1},
        StateCase{"SrcBlend = SrcAlpha;", StateKind::RenderState, 19, 0, {5}, -1},
        StateCase{"AlphaRef = 0x80;", StateKind::RenderState, 24, 0, {0x80}, -1},
        StateCase{"ColorWriteEnable = Red | Green | Alpha;", StateKind::RenderState, 168, 0, {11}, -1},
        StateCase{"FogDensity = 0.5;", StateKind::RenderState, 38, 0, {kHalf}, -1},
        StateCase{"TextureFactor = 0xff00ff00;", StateKind::RenderState, 60, 0, {0xff00ff00u}, -1},
        StateCase{"TextureFactor = {1, 0, 0, 1};", StateKind::RenderState, 60, 0, {0xffff0000u}, -1},
        StateCase{"AlphaRef = (ref);", StateKind::RenderState, 24, 0, {}, 2},
        StateCase{"ColorOp[1] = Modulate;", StateKind::TextureStage, 1, 1, {4}, -1},
        StateCase{"ColorArg1[0] = Texture | Complement;", StateKind::TextureStage, 2, 0, {0x12}, -1},
        StateCase{"MinFilter[2] = Point;", StateKind::SamplerState, 6, 2, {1}, -1},
        StateCase{"Texture[0] = <tex>;", StateKind::Texture, 0, 0, {}, 0},
        StateCase{"Texture[3] = NULL;", StateKind::Texture, 0, 3, {}, -1},
        StateCase{"Sampler[1] = (smp);", StateKind::Sampler, 0, 1, {}, 3},
        StateCase{"WorldTransform[1] = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};",
                  StateKind::Transform,
                  257,
                  1,
                  {kOne, kZero, kZero, kZero, kZero, kOne, kZero, kZero, kZero, kZero, kOne, kZero, kZero, kZero, kZero,
                   kOne},
                  -1},
        StateCase{"LightEnable[2] = TRUE;", StateKind::LightEnable, 0, 2, {1}, -1},
        StateCase{"LightDiffuse[0] = <color>;", StateKind::Light, uint32_t(LightField::Diffuse), 0, {}, 1},
        StateCase{"MaterialPower = 0.5;", StateKind::Material, uint32_t(MaterialField::Power), 0, {kHalf}, -1},
        StateCase{"MaterialDiffuse = (float4(1, 0.5, 0, 1));",
                  StateKind::Material,
                  uint32_t(MaterialField::Diffuse),
                  0,
                  {kOne, kHalf, kZero, kOne},
                  -1},
        StateCase{"VertexShaderConstantF[4] = <color>;", StateKind::VertexConstant, 0, 4, {}, 1}),
    Tk3D::Testing::CaseName());

TEST(EffectParser, KeepsAssemblyTextAndCompileTargets)
{
    EffectData e = parse(R"(float4x4 wvp : register(c0);
struct VsOut { float4 pos : POSITION; };
VsOut mainVs(float4 pos : POSITION) { VsOut o; o.pos = mul(pos, wvp); return o; }
technique t <string tag = "x";> {
  pass p0 { VertexShader = compile vs_2_0 mainVs(); PixelShader = asm { ps_1_1
      mov r0, c0 ; colour
    }; }
  pass p1 { VertexShader = NULL; }
})");
    // Only the compile and asm blocks create shaders; the NULL in pass p1 adds none.
    ASSERT_EQ(e.shaders.size(), 2u);
    EXPECT_EQ(e.shaders[0].kind, ShaderKind::Compiled);
    EXPECT_EQ(e.shaders[0].profile, "vs_2_0");
    EXPECT_EQ(e.shaders[0].entry, "mainVs");
    // A compiled shader keeps the surrounding declarations and functions as its source, since its
    // entry function needs them, but the technique blocks are left out because they are not shader
    // code.
    EXPECT_NE(e.shaders[0].source.find("mainVs"), std::string::npos);
    EXPECT_NE(e.shaders[0].source.find("struct VsOut"), std::string::npos);
    EXPECT_NE(e.shaders[0].source.find("float4x4 wvp : register(c0);"), std::string::npos);
    EXPECT_EQ(e.shaders[0].source.find("technique"), std::string::npos);
    EXPECT_EQ(e.shaders[1].kind, ShaderKind::Assembly);
    EXPECT_TRUE(e.shaders[1].pixel);
    // Inside an asm block a semicolon starts a comment, so it must neither end the state nor be
    // cut from the text.
    EXPECT_NE(e.shaders[1].source.find("mov r0, c0 ; colour"), std::string::npos);
    EXPECT_EQ(e.shaders[1].line, 5u);
    const Technique& t = e.techniques[0];
    EXPECT_EQ(t.annotations[0].text, "x");
    ASSERT_EQ(t.passes.size(), 2u);
    // These are positions in e.shaders, in the order of the text; -1 stands for NULL.
    EXPECT_EQ(t.passes[0].states[0].shader, 0);
    EXPECT_EQ(t.passes[0].states[1].shader, 1);
    EXPECT_EQ(t.passes[1].states[0].shader, -1);
}

TEST(EffectParser, StaticVariablesAreNotParameters)
{
    // Neither the static constant k nor the function's own argument x may be listed, which leaves
    // only a.
    EffectData e = parse("static const float k = 2; float a; float f(float x) { return x * k; }");
    ASSERT_EQ(e.parameters.size(), 1u);
    EXPECT_EQ(e.parameters[0].name, "a");
}

struct ErrorCase {
    const char* text;
    const char* message;
};

class ParseErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, NameFileLineAndCause)
{
    // Compares the complete message, so file name, line and wording all count.
    EXPECT_EQ(parseError(GetParam().text), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseErrors,
    ::testing::Values(
        ErrorCase{"float4 x = {1, 2};", "test.fx(1): error: 'x' needs 4 initial values, found 2"},
        ErrorCase{"\nwibble x;", "test.fx(2): error: unknown type 'wibble'"},
        ErrorCase{"technique t { pass p { Frobnicate = 1; } }", "test.fx(1): error: unknown state 'Frobnicate'"},
        ErrorCase{"technique t { pass p {\n CullMode = Sideways; } }",
                  "test.fx(2): error: unknown value 'Sideways' for state 'CULLMODE'"},
        ErrorCase{"technique t { pass p { Texture[0] = <nothing>; } }",
                  "test.fx(1): error: unknown parameter 'nothing'"},
        ErrorCase{"float f; technique t { pass p { Texture[0] = <f>; } }",
                  "test.fx(1): error: parameter 'f' does not fit state 'TEXTURE'"},
        ErrorCase{"technique t { pass p { ColorOp[8] = Modulate; } }", "test.fx(1): error: bad index 8 for 'ColorOp'"},
        ErrorCase{"technique t { pass p { VertexShader = compile ps_2_0 f(); } }",
                  "test.fx(1): error: profile 'ps_2_0' does not fit this shader"},
        ErrorCase{"technique t { pass p { PixelShader = asm { ps_1_1 ",
                  "test.fx(1): error: missing '}' after asm block"},
        ErrorCase{"technique t { pass p { ZEnable = true } }", "test.fx(1): error: expected ';' but found '}'"},
        ErrorCase{"float x\n", "test.fx(1): error: expected ';' but found end of file"},
        ErrorCase{"/* open", "test.fx(1): error: unterminated comment"}),
    Tk3D::Testing::CaseName());

TEST(EffectParser, RejectsWhatTheCompiledFormCouldNotHold)
{
    EXPECT_EQ(parseError("float x < texture t; >;"),
              "test.fx(1): error: an annotation must be a number or a string, not 'texture'");
    // Each float4x4 takes four registers, so 16384 of them need 65536, counted from register 9 on.
    EXPECT_EQ(parseError("float4x4 m[16384] : register(c9);"), "test.fx(1): error: register range of 'm' is too large");
}

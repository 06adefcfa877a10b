// The compiler's share of an effect file for texture-shader functions.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <sstream>

#include "engine/texture/TexgenSource.h"

using namespace Tk3D;

namespace {

// The text with runs of blanks collapsed, lines kept.
std::string squeeze(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            // A blank is kept only after other text on the same line, so "a \t b" becomes "a b"
            // and indentation vanishes.
            if (!out.empty() && out.back() != ' ' && out.back() != '\n')
                out += ' ';
            continue;
        }
        // Drops the blank left before a line end. At most one can be there, since runs are already
        // collapsed.
        if (c == '\n' && !out.empty() && out.back() == ' ')
            out.pop_back();
        out += c;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

struct SourceCase {
    const char* name;
    const char* effect;
    const char* expected;
};

} // namespace

class TexgenSource : public testing::TestWithParam<SourceCase> {};

TEST_P(TexgenSource, KeepsWhatTheCompilerNeeds)
{
    const std::string reduced = texgenCompilerSource(GetParam().effect);
    // The reduced source must be as long as the effect, so parts left out are blanked and not cut.
    // The squeeze below then hides those blanks from the comparison.
    EXPECT_EQ(reduced.size(), std::string(GetParam().effect).size()) << GetParam().name;
    EXPECT_EQ(squeeze(reduced), GetParam().expected) << GetParam().name;
}

// Several cases carry separators in places where they must not end a declaration: the semicolon in
// the string "a;b", the braces of an initialiser in an annotation, the nested braces of a
// technique. Semantics, array sizes and registers stay, while annotations and values go. Line ends
// between declarations are kept. An unterminated function comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Effects, TexgenSource,
    testing::Values(
        SourceCase{"function", "float4 f(float2 uv : POSITION) : COLOR { return float4(uv, 0, 1); }",
                   "float4 f(float2 uv : POSITION) : COLOR { return float4(uv, 0, 1); }"},
        SourceCase{"generated texture",
                   "texture t : tex2DGen < string _function = \"f\"; int2 _size = {8, 4}; >;\nfloat x;", "\nfloat x;"},
        SourceCase{"sampler with states", "sampler s = sampler_state { Texture = <t>; MinFilter = Point; };\nfloat y;",
                   "\nfloat y;"},
        SourceCase{"parameter with annotation and value", "float4 k : COLOR0 < string ui = \"a;b\"; > = {1, 2, 3, 4};",
                   "float4 k : COLOR0 ;"},
        SourceCase{"parameter with value", "float time = 0.5;\nint n[2] = {1, 2};", "float time ;\nint n[2] ;"},
        SourceCase{"parameter with register and value", "float4 c : register(c4) = {1, 2, 3, 4};",
                   "float4 c : register(c4) ;"},
        SourceCase{
            "technique",
            "technique T < string _pipe_maps = \"m 0\"; int a = {1}; > { pass P { Texture[0] = <t>; } }\nfloat z;",
            "\nfloat z;"},
        SourceCase{"statics, structures and preprocessor lines",
                   "#define N 2\nstatic const float4 c = float4(1, 2, 3, 4);\nstruct S { float a; };\n// note\n",
                   "#define N 2\nstatic const float4 c = float4(1, 2, 3, 4);\nstruct S { float a; };\n// note\n"},
        SourceCase{"shaders and strings", "VertexShader vs = compile vs_2_0 v();\nstring name = \"x\";\nfloat w;",
                   "\n\nfloat w;"},
        SourceCase{"unterminated", "float4 f() { return 0;", "float4 f() { return 0;"}),
    Tk3D::Testing::CaseName());

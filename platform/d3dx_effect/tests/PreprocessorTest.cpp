/*
 * Feeds short effect texts through the parser and judges the preprocessor by what comes out: the
 * parameters that survive, the include handler's log, or the exact error message. Texts that
 * should parse go through parse and names; texts that should fail go through parseError. The
 * include tests share a MapIncludes between the text and the checks, so openNow shows whether
 * files were closed even after an error. The last test leaves the parser aside and scans shader
 * assembly for register use.
 */
#include "platform/d3dx_effect/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

using namespace Tk3D::Fx;
using namespace Tk3D::Fx::Testing;

namespace {

std::vector<std::string> names(const EffectData& e)
{
    std::vector<std::string> out;
    for (const Parameter& p : e.parameters)
        out.push_back(p.name);
    return out;
}

} // namespace

TEST(Preprocessor, DefinitionsFromCallerAndFileSelectBranches)
{
    // FAST comes from the caller and SIZE from the text. The #if holds because 3 * 2 == 6 and NOPE
    // is undefined, so the #elif is passed over although its own condition is true. The array size
    // shows that SIZE is also expanded in ordinary text.
    EffectData e = parse(R"(
#define SIZE 3
#ifdef FAST
float fast;
#else
float slow;
#endif
#if defined(FAST) && SIZE * 2 == 6 && !defined(NOPE)
float both[SIZE];
#elif 1
float never;
#endif
#undef SIZE
#ifndef SIZE
float undone;
#endif
)",
                         nullptr, {{"FAST", "1"}});
    EXPECT_EQ(names(e), (std::vector<std::string>{"fast", "both", "undone"}));
    EXPECT_EQ(e.parameters[1].elements, 3u);
}

TEST(Preprocessor, AMacroIsNotExpandedInsideItself)
{
    // X becomes Y and Y becomes X again, where expansion must stop, so the parameter keeps the
    // name X. A covers the direct case.
    EffectData e = parse("#define A A\n#define X Y\n#define Y X\nfloat A; float X;\n");
    EXPECT_EQ(names(e), (std::vector<std::string>{"A", "X"}));
}

TEST(Preprocessor, LocalAndSystemIncludesAreOpenedAndClosedInPairs)
{
    MapIncludes inc;
    inc.files["common.fxh"] = "float a;\n#include <deep.fxh>\n";
    inc.files["deep.fxh"] = "float b;\n";
    EffectData e = parse("#include \"common.fxh\"\nfloat c;\n", &inc);
    EXPECT_EQ(names(e), (std::vector<std::string>{"a", "b", "c"}));
    // Closes carry no name; the nesting follows from the order, the inner file closing before the
    // outer one.
    EXPECT_EQ(inc.log, (std::vector<std::string>{"open common.fxh", "system deep.fxh", "close", "close"}));
    EXPECT_EQ(inc.openNow, 0);
}

TEST(Preprocessor, GuardedRecursiveIncludeReopensTheOpenFileOnce)
{
    MapIncludes inc;
    // The second open is expected: the handler is asked again, and it is the SELF guard that
    // empties the second pass, so s is declared once.
    inc.files["self.fxh"] = "#ifndef SELF\n#define SELF\nfloat s;\n#include \"self.fxh\"\n#endif\n";
    EffectData e = parse("#include \"self.fxh\"\n", &inc);
    EXPECT_EQ(names(e), (std::vector<std::string>{"s"}));
    EXPECT_EQ(inc.log, (std::vector<std::string>{"open self.fxh", "open self.fxh", "close", "close"}));
}

TEST(Preprocessor, MissingIncludeFailsWithFileAndLineAndClosesWhatWasOpen)
{
    MapIncludes inc;
    inc.files["a.fxh"] = "float a;\n\n#include \"missing.fxh\"\n";
    EXPECT_EQ(parseError("#include \"a.fxh\"\n", &inc),
              "a.fxh(3): error: cannot open include file 'missing.fxh': not found");
    EXPECT_EQ(inc.openNow, 0);
}

TEST(Preprocessor, UnguardedRecursionStopsAtTheDepthLimit)
{
    MapIncludes inc;
    inc.files["loop.fxh"] = "#include \"loop.fxh\"\n";
    EXPECT_NE(parseError("#include \"loop.fxh\"\n", &inc).find("includes nest too deeply"), std::string::npos);
    EXPECT_EQ(inc.openNow, 0);
}

TEST(Preprocessor, ErrorsNameTheirDirective)
{
    EXPECT_EQ(parseError("#error stop here\n"), "test.fx(1): error: #error stop here");
    EXPECT_EQ(parseError("\n#if 1\n"), "test.fx(2): error: #if without #endif");
    EXPECT_EQ(parseError("#define F(x) x\n"), "test.fx(1): error: function-like macro 'F' is not supported");
    EXPECT_EQ(parseError("#if 1 / 0\n#endif\n"), "test.fx(1): error: division by zero in #if expression");
    EXPECT_EQ(parseError("#define A B B\n#define B C C\n#define C D D\n#define D E E\n#define E F F\n#define F G G\n"
                         "#define G H H\n#define H I I\n#define I J J\n#define J K K\n#define K L L\n#define L M M\n"
                         "#define M N N\n#define N O O\n#define O P P\n#define P Q Q\n#define Q R R\n#define R S S\n"
                         "#define S T T\n#define T\nA\n"),
              "test.fx(21): error: the effect text expands too far");
    EXPECT_EQ(parseError("#include \"x.fxh\"\n"),
              "test.fx(1): error: cannot open include file 'x.fxh': no include handler");
}

TEST(AssemblyRegisters, FindsConstantAndSamplerRegistersOutsideComments)
{
    // c9 and c10 stand behind the two comment marks and must not be found, while the swizzle on c8
    // must not hide its number. For m4x4 the list holds just the c4 that is written.
    RegisterUse use = scanAssemblyRegisters(
        "vs_1_1\n dcl_position v0\n m4x4 oPos, v0, c4 // c9\n mov oD0, c8.xyzw ; c10\n"
        " texld r0, t0, s1\n if b2\n");
    EXPECT_EQ(use.c, (std::vector<uint32_t>{4, 8}));
    EXPECT_EQ(use.s, (std::vector<uint32_t>{1}));
    EXPECT_EQ(use.b, (std::vector<uint32_t>{2}));
    // The arguments are a first register and a count: 5 to 8 contains c8, while 0 to 3 stops just
    // short of c4.
    EXPECT_TRUE(use.uses('c', 5, 4));
    EXPECT_FALSE(use.uses('c', 0, 4));
}

// The grammar of material descriptions: effect, optional fixed-function material, parameter
// groups in their two forms, and the errors.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "engine/effectmaterial/tests/RecordingTarget.h"
#include "engine/text/StructuredDataText.h"
#include "tests/support/ErrorText.h"

using namespace Tk3D;
using Strings = std::vector<std::string>;

namespace {

// Returns what the reader reported, one string per call in the order of the calls. Exceptions pass
// through to the caller, which errorOf() relies on.
Strings read(const std::string& source)
{
    CStructuredDataText text;
    text.open(source.data(), source.size());
    Testing::RecordingTarget target;
    readMaterialDescription(text, target);
    return target.calls;
}

std::string errorOf(const std::string& source)
{
    return Testing::errorOf([&] { read(source); });
}

struct GrammarCase {
    const char* name;
    const char* text;
    Strings calls;
};

// Braces leave no trace in the calls: a bare entry and a braced one give the same string, and an
// empty group gives none. The effect comes first in each list.
const GrammarCase kCases[] = {
    {"effect only", "glass.fx", {"effect glass.fx"}},
    {"material file", "a.fx GouraudLighting wood.txt", {"effect a.fx", "material file wood.txt"}},
    {"keyword in any case, material in place",
     "a.fx gouraudLIGHTING { Diffuse 0.5 0.25 1 }",
     {"effect a.fx", "material diffuse 0.5 0.25 1"}},
    {"float4 in both forms",
     "a.fx float4 { tint { 1 2 3 4 } glow 5 6 7 8 }",
     {"effect a.fx", "float4 tint 1 2 3 4", "float4 glow 5 6 7 8"}},
    {"float3 section with two entries",
     "a.fx FLOAT3 { a 1 2 3 b { 4 5 6 } }",
     {"effect a.fx", "float3 a 1 2 3", "float3 b 4 5 6"}},
    {"single entries of every kind",
     "a.fx texture mainMap wood.dds float shine 0.5 float3 c 1 1 1 float4 d 0 0 0 1",
     {"effect a.fx", "texture mainMap wood.dds", "float shine 0.5", "float3 c 1 1 1", "float4 d 0 0 0 1"}},
    {"empty group section", "a.fx float { } texture { }", {"effect a.fx"}},
};

class Grammar : public testing::TestWithParam<GrammarCase> {};

} // namespace

TEST_P(Grammar, ReadsTheDescription)
{
    const GrammarCase& c = GetParam();
    EXPECT_EQ(read(c.text), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, Grammar, testing::ValuesIn(kCases), Tk3D::Testing::CaseName());

TEST(GrammarInSection, ReadingStopsAtTheEndOfTheEnclosingSection)
{
    const std::string source = "{ a.fx float x 2 } rest";
    CStructuredDataText text;
    text.open(source.data(), source.size());
    // The caller opens the section. The reader then has to stop at the closing brace without
    // consuming it, so that endSection() below finds it.
    text.beginSection();
    Testing::RecordingTarget target;
    readMaterialDescription(text, target);
    EXPECT_EQ(target.calls, Strings({"effect a.fx", "float x 2"}));
    text.endSection();
    // Reading the word behind the brace shows that the position is exactly past the section.
    EXPECT_EQ(text.token(), "rest");
}

TEST(GrammarErrors, EachErrorHasItsText)
{
    // The message is searched for inside the error text, so the text may say more around it.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"a.fx color c 1 1 1", "Unknown material parameter type"},
        {"{ a.fx }", "Opening section while data is expected"},
        {"a.fx texture { m { x } }", "Opening section while data is expected"},
        {"a.fx texture m { x }", "Opening section while data is expected"},
        {"a.fx float { { } }", "Opening section while data is expected"},
        {"a.fx float x y", "Float expected"},
        {"a.fx float4 t { 1 2 3 4 5 }", "Attempt to leave section before all data is read"},
        {"a.fx GouraudLighting { Diffuse 1 1 1 Bogus 2 }", "Attempt to leave section before all data is read"},
        {"a.fx float3 c 1 2", "Attempt to read element past the end of text"},
        {"a.fx float", "Attempt to read element past the end of text"},
        {"", "Attempt to read element past the end of text"},
    };
    // In the float4 case the fifth number is left over when the section closes, and Bogus is
    // likewise left unread by the material reader, so both give the same error. With "float3 c 1
    // 2" the text ends before the third number.
    for (const Case& c : cases)
        EXPECT_NE(errorOf(c.text).find(c.message), std::string::npos) << c.text << " -> " << errorOf(c.text);
}

TEST(Vector4Section, BareAndSectionFormsReadTheSame)
{
    // The same four numbers are read bare and in braces, each time with a fresh reader.
    for (const std::string source : {"1 2 3 4", "{ 1 2 3 4 }"}) {
        CStructuredDataText text;
        text.open(source.data(), source.size());
        float v[4] = {};
        readVector4Section(text, v);
        EXPECT_EQ(v[0], 1.0f);
        EXPECT_EQ(v[3], 4.0f);
        // Both forms must end in the same state, so the section form has to take its closing brace
        // along with the numbers.
        EXPECT_EQ(text.state(), CStructuredDataText::kNone);
    }
}

// The texture-map list of a technique: entries, stage syntax and the errors of the text.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include "engine/text/StructuredDataText.h"
#include "engine/texture/PipeMaps.h"

using namespace Tk3D;

namespace {

// A list text and the entries it must give, in the same order.
struct PipeMapsCase {
    const char* text;
    std::vector<CPipeMap> maps;
};

struct PipeMapsError {
    const char* text;
    const char* message; // the end of the error text
};

// The size is compared first because the subtraction would wrap around for a tail longer than the
// text: "ab" with the tail "abc" is simply false.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

class PipeMapsRead : public testing::TestWithParam<PipeMapsCase> {};

TEST_P(PipeMapsRead, GivesTheEntriesInListOrder)
{
    // Comparing whole vectors checks number, order, names and stages at once.
    EXPECT_EQ(readPipeMaps(GetParam().text), GetParam().maps) << GetParam().text;
}

// Tabs and line ends separate like blanks, and quotes allow a blank inside a name. Stages may be
// written 07 or 0x7, both giving 7. A text without entries is an empty list and no error.
INSTANTIATE_TEST_SUITE_P(Texts, PipeMapsRead,
                         testing::Values(PipeMapsCase{"mainMap 0 detailMap 1", {{"mainMap", 0}, {"detailMap", 1}}},
                                         PipeMapsCase{"  mainMap\t0\r\n\"detail map\" 0x1 ",
                                                  {{"mainMap", 0}, {"detail map", 1}}},
                                         PipeMapsCase{"a 07 b 0x7", {{"a", 7}, {"b", 7}}}, PipeMapsCase{"a 01", {{"a", 1}}},
                                         PipeMapsCase{"", {}}, PipeMapsCase{"   \t\r\n ", {}}),
                         Tk3D::Testing::CaseName());

class PipeMapsRefused : public testing::TestWithParam<PipeMapsError> {};

TEST_P(PipeMapsRefused, WithTheReadersMessage)
{
    try {
        readPipeMaps(GetParam().text);
        // Reached only if the reader accepted the text. An exception of another type isn't caught
        // here and fails the test as well.
        ADD_FAILURE() << "no error for " << GetParam().text;
    } catch (const CStructuredDataText::exception& e) {
        EXPECT_TRUE(endsWith(e.what(), GetParam().message)) << e.what();
    }
}

// Valid stages are 0 to 7. 0x100000000 and 4294967296 are both 2 to the power 32, which cut to 32
// bits would be 0 and pass as a valid stage, so the range must be checked on the full number.
INSTANTIATE_TEST_SUITE_P(Texts, PipeMapsRefused,
                         testing::Values(PipeMapsError{"{ mainMap 0 }", "Opening section while data is expected"},
                                         PipeMapsError{"mainMap 0 { }", "Opening section while data is expected"},
                                         PipeMapsError{"mainMap", "Attempt to read element past the end of text"},
                                         PipeMapsError{"mainMap zero", "Integer expected"},
                                         PipeMapsError{"mainMap 8", "Texture stage out of range"},
                                         PipeMapsError{"mainMap -1", "Texture stage out of range"},
                                         PipeMapsError{"mainMap 0x100000000", "Texture stage out of range"},
                                         PipeMapsError{"mainMap 4294967296", "Texture stage out of range"},
                                         PipeMapsError{"a 2 }", "Unmatched }"}),
                         Tk3D::Testing::CaseName());

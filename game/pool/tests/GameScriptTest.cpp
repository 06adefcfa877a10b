// Game-type scripts: the header (player limits with their defaults, the table, key order) and the
// rack part (ball shape, classes carrying their model and texture, the cue), and the errors of
// malformed scripts with the reader's position prefix. The shipped scripts read too.
#include "game/pool/GameScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/pool/tests/TestResources.h"
#include "tests/support/ErrorText.h"

using namespace Tk3D;

namespace {

// A reader over in-memory script text. The resource name given here is what the error tests look
// for in the position prefix, so changing it breaks the expected messages.
struct CText {
    explicit CText(const std::string& text)
        : bytes(makeJ<CResourceBytes>("scripts/test.txt", std::vector<uint8_t>(text.begin(), text.end()))),
          reader(bytes, true)
    {
    }
    // Must stay declared before the reader: members are initialised in declaration order, and the
    // reader is built from these bytes.
    JPtr<CResourceBytes> bytes;
    CStructuredDataText reader;
};

std::string errorOf(const std::string& text, bool rack)
{
    // The qualification is needed, since a plain call would find this two-argument function first.
    // The reader is built inside the lambda, so an error raised during its construction is caught
    // just like one from the parser that rack selects.
    return Testing::errorOf([&] {
        CText t(text);
        if (rack)
            readRackScript(t.reader);
        else
            readGameTypeHeader(t.reader);
    });
}

} // namespace

// Both limits are optional, with 99999 and 2 as defaults, but when both are given MaxPlayers must
// come first. The reversed order is refused in the malformed script test.
TEST(GameScript, HeaderLimitsDefaultAndKeepTheirOrder)
{
    struct Case {
        const char* name;
        const char* text;
        int32_t maxPlayers;
        int32_t minPlayers;
        const char* table;
    };
    // Integers follow the C prefixes: 0x10 reads as 16 and 010 as octal 8. In the last case the
    // text after the table name is malformed on purpose, so the case passes because reading ends
    // with the table's value.
    const Case cases[] = {
        {"only the table", "Table \"stol_pool\"", 99999, 2, "stol_pool"},
        {"both limits", "MaxPlayers 4 MinPlayers 1 Table t", 4, 1, "t"},
        {"only the minimum", "MinPlayers 3 Table t", 99999, 3, "t"},
        {"keys in any case", "maxplayers 0x10 MINPLAYERS 010 table t", 16, 8, "t"},
        {"sections skipped", "Balls { mass 1 radius 2 classes { class 0 } } cue { length 1 } Table t", 99999, 2, "t"},
        {"nothing read after the table", "Table t MaxPlayers x {", 99999, 2, "t"},
    };
    for (const Case& c : cases) {
        CText t(c.text);
        const CGameTypeHeader h = readGameTypeHeader(t.reader);
        EXPECT_EQ(h.maxPlayers, c.maxPlayers) << c.name;
        EXPECT_EQ(h.minPlayers, c.minPlayers) << c.name;
        EXPECT_EQ(h.table, c.table) << c.name;
    }
}

// Model and texture are running values inside the classes section: a class takes whatever was set
// last, and setting one leaves the other alone.
TEST(GameScript, ClassesCarryTheirModelAndTexture)
{
    CText t("Balls { mass 0.17 radius 0.028575 classes {\n"
            "  model \"ball.scn\" tex \"a.tga\" class 1\n"
            "  class 2\n"
            "  tex \"b.tga\" class 3\n"
            "  model other.scn class 4\n"
            "} } cue { length 1.45 mass 0.5 } Table t");
    const CRackScript s = readRackScript(t.reader);
    EXPECT_TRUE(s.hasBalls);
    EXPECT_FLOAT_EQ(s.mass, 0.17f);
    EXPECT_FLOAT_EQ(s.radius, 0.028575f);
    // Class 2 sets nothing and repeats both values of class 1. Class 3 changes just the texture,
    // and class 4 changes just the model, so it still has b.tga from class 3.
    const std::vector<CBallClassEntry> expected = {{1, "ball.scn", "a.tga"},
                                                   {2, "ball.scn", "a.tga"},
                                                   {3, "ball.scn", "b.tga"},
                                                   {4, "other.scn", "b.tga"}};
    EXPECT_EQ(s.classes, expected);
    // The cue values are optionals, so these comparisons fail on an absent value as well as on a
    // wrong one.
    EXPECT_EQ(s.cueLength, 1.45f);
    EXPECT_EQ(s.cueMass, 0.5f);
    // The reader stops after "cue".
    EXPECT_EQ(t.reader.token(), "Table");
}

TEST(GameScript, RackPartsAreOptional)
{
    struct Case {
        const char* name;
        const char* text;
        bool hasBalls;
        size_t classes;
        // The two cue flags say whether the value is present, not what it is. An absent value must
        // stay distinguishable from zero so that racking can leave the world's cue alone.
        bool cueLength;
        bool cueMass;
    };
    // An entry is made by the class key. In the last case a model and a texture with no class
    // after them therefore give an empty list, not an error.
    const Case cases[] = {
        {"only the table", "Table t", false, 0, false, false},
        {"balls without classes", "Balls { mass 1 radius 2 } Table t", true, 0, false, false},
        {"empty classes", "Balls { mass 1 radius 2 classes { } } Table t", true, 0, false, false},
        {"only a cue mass", "cue { mass 0.6 } Table t", false, 0, false, true},
        {"an empty cue", "cue { } Table t", false, 0, false, false},
        {"classes without a class", "Balls { mass 1 radius 2 classes { model m tex t } } Table t", true, 0, false,
         false},
    };
    for (const Case& c : cases) {
        CText t(c.text);
        const CRackScript s = readRackScript(t.reader);
        EXPECT_EQ(s.hasBalls, c.hasBalls) << c.name;
        EXPECT_EQ(s.classes.size(), c.classes) << c.name;
        EXPECT_EQ(s.cueLength.has_value(), c.cueLength) << c.name;
        EXPECT_EQ(s.cueMass.has_value(), c.cueMass) << c.name;
    }
}

TEST(GameScript, MalformedScriptsAreErrorsWithTheirPosition)
{
    struct Case {
        const char* name;
        const char* text;
        bool rack;
        const char* message;
    };
    // The reported column is the one just past the offending token. In "MinPlayers 1 MaxPlayers 4"
    // the second key fills columns 14 to 23, hence column 24. A missing table is noticed at the
    // end of the 12-character text, hence column 13 and an empty token.
    const Case cases[] = {
        {"no table", "MaxPlayers 4", false,
         "File \"scripts/test.txt\", line 1, column 13 - Expected \"Table\", got \"\""},
        {"limits swapped", "MinPlayers 1 MaxPlayers 4 Table t", false,
         "File \"scripts/test.txt\", line 1, column 24 - Expected \"Table\", got \"MaxPlayers\""},
        {"balls without a section", "Balls 1 Table t", false, "Section is expected"},
        {"cue without a section", "cue 1 Table t", true, "Section is expected"},
        {"classes without a section", "Balls { mass 1 radius 2 classes 3 } Table t", true, "Section is expected"},
        {"radius before mass", "Balls { radius 2 mass 1 } Table t", true, "Expected \"mass\", got \"radius\""},
        {"more in balls", "Balls { mass 1 radius 2 colour red } Table t", true,
         "Attempt to leave section before all data is read"},
        {"a bad float", "Balls { mass heavy radius 2 } Table t", true, "Float expected"},
        {"a bad class", "Balls { mass 1 radius 2 classes { class one } } Table t", true, "Integer expected"},
        {"a section as a value", "Table { }", false, "Opening section while data is expected"},
        {"an unknown key in classes", "Balls { mass 1 radius 2 classes {\n  model m colour red class 1 } } Table t",
         true, "line 2, column 17 - Unknown key \"colour\" in \"classes\" (expected \"model\", \"tex\" or \"class\")"},
        {"a section in classes", "Balls { mass 1 radius 2 classes { { } } } Table t", true,
         "Opening section while data is expected"},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf(c.text, c.rack);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the file and line. The check above accepts its text anywhere in the
        // message.
        EXPECT_EQ(error.rfind("File \"scripts/test.txt\", line ", 0), 0u) << c.name << ": " << error;
    }
}

TEST(GameScript, TheShippedScriptsRead)
{
    struct Case {
        const char* type;
        size_t classes;
        const char* table;
    };
    // A type's class count is also its id range, because the ids are checked below against their
    // index: 0 to 9 for 9ball and 0 to 2 for billiard.
    for (const Case& c : {Case{"9ball", 10, "stol_pool"}, Case{"billiard", 3, "stol_billiard"}}) {
        Testing::CTestGameResources data;
        data.addMediaFile(gameScriptName(c.type), kGameScriptFolder);
        {
            // The header and the rack part are read from the same script by separate readers.
            // Reading the header moves its reader past the ball and cue sections, so the rack part
            // needs a fresh one that starts at the beginning.
            CStructuredDataText r(data.open(gameScriptName(c.type), kGameScriptFolder), true);
            const CGameTypeHeader h = readGameTypeHeader(r);
            EXPECT_EQ(h.table, c.table) << c.type;
            EXPECT_LE(h.minPlayers, h.maxPlayers) << c.type;
        }
        CStructuredDataText r(data.open(gameScriptName(c.type), kGameScriptFolder), true);
        const CRackScript s = readRackScript(r);
        // A wrong count ends the whole test here, including any type still to come in the loop.
        ASSERT_EQ(s.classes.size(), c.classes) << c.type;
        for (size_t i = 0; i < s.classes.size(); ++i) {
            EXPECT_EQ(s.classes[i].id, int32_t(i)) << c.type;
            EXPECT_EQ(s.classes[i].model, "ball.scn") << c.type;
        }
        EXPECT_GT(s.radius, 0.02f) << c.type;
        // Checks that a cue mass is present, whatever its value.
        EXPECT_TRUE(s.cueMass) << c.type;
    }
}

// Decoding command lines and batch lines, package templates, absolute paths and the usage text.
#include <gtest/gtest.h>

#include "tools/tpker/CommandLine.h"

namespace TPKer {
namespace {

using Kind = CCommandLine::Kind;

// One row of the table below. The defaults let usage and error rows stop after the error text; the
// fields behind it are compared only for lines that run, and the input for batches too.
struct ArgumentCase {
    std::vector<std::string> args; // after the program's name
    Kind kind;
    std::string error;
    Command command = Command::None;
    bool recurse = false;
    std::string output = {};
    std::string input = {};
    std::string input2 = {};
};

TEST(CommandLine, ArgumentsDecodeAsTheirPositionsSay)
{
    const ArgumentCase cases[] = {
        {{}, Kind::Usage, ""},
        {{"/?"}, Kind::Usage, ""},
        {{"/x"}, Kind::Error, "Unknown command"},
        {{"/n"}, Kind::Error, "Unknown command"},
        {{"jobs.txt"}, Kind::Batch, "", Command::None, false, "", "jobs.txt"},
        {{"/N", "data.tpk", "media"}, Kind::Error, "Invalide command"},
        {{"/x", "data.tpk", "media"}, Kind::Error, "Invalide command"},
        {{"/n", "-x", "out0000.tpk", "media"}, Kind::Error, "Unknown switch"},
        {{"/n", "-S", "out0000.tpk", "media"}, Kind::Error, "Unknown switch"},
        {{"/n", "data????.tpk"}, Kind::Error, "Too few arguments"},
        {{"/n", "-s", "data????.tpk"}, Kind::Error, "Too few arguments"},
        {{"/sr", "report.txt", "media"}, Kind::Error, "Too few arguments"},
        {{"/sr", "-s", "report.txt", "media"}, Kind::Error, "Too few arguments"},
        {{"/n", "data0007.tpk", "media", "ignored"}, Kind::Run, "", Command::New, false, "data0007.tpk", "media"},
        {{"/u", "-s", "out\\data????.tpk", "media"},
         Kind::Run,
         "",
         Command::Update,
         true,
         "out\\data????.tpk",
         "media"},
        {{"/r", "refs.txt", "media"}, Kind::Run, "", Command::References, false, "refs.txt", "media"},
        {{"/sr", "-s", "report.txt", "media", "scene.scn", "x"},
         Kind::Run,
         "",
         Command::SceneReport,
         true,
         "report.txt",
         "media",
         "scene.scn"},
        {{"/sr", "report.txt", "data0001.tpk", "scene.scn"},
         Kind::Run,
         "",
         Command::SceneReport,
         false,
         "report.txt",
         "data0001.tpk",
         "scene.scn"},
    };
    for (const ArgumentCase& c : cases) {
        // parseArguments expects the program's name as entry 0, so it is put in front of each
        // row's words.
        std::vector<std::string> args{"TPKer"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CCommandLine line = parseArguments(args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(line.kind, c.kind) << label;
        EXPECT_EQ(line.error, c.error) << label;
        if (c.kind == Kind::Run) {
            EXPECT_EQ(line.command, c.command) << label;
            EXPECT_EQ(line.recurse, c.recurse) << label;
            EXPECT_EQ(line.output, c.output) << label;
            EXPECT_EQ(line.input2, c.input2) << label;
        }
        // A batch line carries its file name in the input field, so that field is checked for both
        // kinds.
        if (c.kind == Kind::Run || c.kind == Kind::Batch) {
            EXPECT_EQ(line.input, c.input) << label;
        }
    }
}

// No folding of case and no trimming: "/U" and "/n " with a trailing space both give None, the
// value for an unknown command.
TEST(CommandLine, CommandsAndTheSwitchCompareExactly)
{
    EXPECT_EQ(parseCommand("/u"), Command::Update);
    EXPECT_EQ(parseCommand("/n"), Command::New);
    EXPECT_EQ(parseCommand("/r"), Command::References);
    EXPECT_EQ(parseCommand("/sr"), Command::SceneReport);
    for (const char* other : {"/U", "/SR", "/s", "u", "/n ", ""})
        EXPECT_EQ(parseCommand(other), Command::None) << other;
    EXPECT_TRUE(isRecurseSwitch("-s"));
    EXPECT_FALSE(isRecurseSwitch("-S"));
    EXPECT_FALSE(isRecurseSwitch("-s "));
}

// The four characters before ".tpk" must each be a digit or '?', and all four become '?'. In
// data001.tpk those four are "a001", so the letter rejects the name, and 001.tpk has only three.
// The extension must be lower case and end the name, while the part before the digits may be
// empty, as in 0000.tpk.
TEST(CommandLine, PackageTemplates)
{
    const std::pair<const char*, const char*> cases[] = {
        {"data0003.tpk", "data????.tpk"},
        {"data????.tpk", "data????.tpk"},
        {"data00?1.tpk", "data????.tpk"},
        {"out\\data0007.tpk", "out\\data????.tpk"},
        {"0000.tpk", "????.tpk"},
        {"my.data0000.tpk", "my.data????.tpk"},
        {"data.tpk", nullptr},
        {"data0001", nullptr},
        {"data0001.tpk.bak", nullptr},
        {"data0001.TPK", nullptr},
        {"data001.tpk", nullptr},
        {"001.tpk", nullptr},
        {"data00a1.tpk", nullptr},
        {"data0001.tpkx", nullptr},
        {"", nullptr},
    };
    for (const auto& [name, expected] : cases) {
        const std::optional<std::string> result = makePackageTemplate(name);
        if (expected) {
            // ASSERT leaves the test here when there is no result, so the dereference on the next
            // line is valid.
            ASSERT_TRUE(result) << name;
            EXPECT_EQ(*result, expected) << name;
        } else {
            EXPECT_FALSE(result) << name << " gave " << result.value_or("");
        }
    }
}

// The space is the only separator: tabs and quotes stay inside words, so a path with spaces can
// not be written in a batch line.
TEST(CommandLine, BatchLinesSplitAtSpaces)
{
    using Words = std::vector<std::string>;
    // The program's name is put in front even for an empty line, which is why a blank batch line
    // decodes as a bare call and prints the usage text.
    EXPECT_EQ(splitCommandLine("", "TPKer"), Words{"TPKer"});
    EXPECT_EQ(splitCommandLine("    ", "TPKer"), Words{"TPKer"});
    EXPECT_EQ(splitCommandLine("/n data????.tpk media", "TPKer"), (Words{"TPKer", "/n", "data????.tpk", "media"}));
    EXPECT_EQ(splitCommandLine("  /n    -s  data????.tpk   media  ", "TPKer"),
              (Words{"TPKer", "/n", "-s", "data????.tpk", "media"}));
    EXPECT_EQ(splitCommandLine("a\tb \"c d\"", "T"), (Words{"T", "a\tb", "\"c", "d\""})) << "no other separator";
    std::string many;
    for (int i = 0; i < 140; ++i)
        many += "w ";
    // Of the 140 words offered, kMaxBatchWords are kept besides the program's name; the rest are
    // dropped without an error.
    EXPECT_EQ(splitCommandLine(many, "T").size(), 1 + kMaxBatchWords);
}

TEST(CommandLine, AbsolutePathsStayWithinTheLimit)
{
    EXPECT_EQ(makeAbsolute("C:\\base\\", "media"), "C:\\base\\media");
    EXPECT_EQ(makeAbsolute("C:\\base\\", "out\\data????.tpk"), "C:\\base\\out\\data????.tpk");
    // A name that starts with a drive or a separator is returned as it stands and the base is left
    // out, even for the bare "d:" below.
    EXPECT_EQ(makeAbsolute("C:\\base\\", "D:\\media"), "D:\\media");
    EXPECT_EQ(makeAbsolute("C:\\base\\", "\\media"), "\\media");
    EXPECT_EQ(makeAbsolute("C:\\base\\", "d:"), "d:");
    // The base has 3 + 240 + 1 = 244 characters. A name of 15 makes 259, the longest path
    // accepted; one of 16 makes 260 and gives no result.
    const std::string base = "C:\\" + std::string(240, 'b') + "\\";
    EXPECT_TRUE(makeAbsolute(base, std::string(259 - base.size(), 'n')));
    EXPECT_FALSE(makeAbsolute(base, std::string(260 - base.size(), 'n')));
}

TEST(CommandLine, Texts)
{
    const std::string usage = Text::usage();
    // The first 93 characters are the leading line break, the whole usage line and its own line
    // break.
    EXPECT_EQ(usage.substr(0, 93),
              "\nUsage: TPKer /<command> [-<switch> ...] <output archive | report file> [<input>] [<input2>]\n");
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 21); // 13 lines and 8 empty ones
    EXPECT_NE(usage.find("\n  sr - make report about <input2> (scn-file) in directory <input> to report file\n\n"
                         "<Switches>\n  s - include sub directories\n\n"),
              std::string::npos);
    // The usage text begins with a line break, so an empty line separates it from the error
    // message.
    EXPECT_EQ(Text::error("Too few arguments"), "Error: Too few arguments\n" + usage);
    EXPECT_EQ(Text::packingFrame("C:\\in", "C:\\out\\d????.tpk"),
              std::string(42, '=') + "\nPacking from \n  C:\\in\nto\n  C:\\out\\d????.tpk\n" + std::string(42, '-') +
                  "\n");
}

} // namespace
} // namespace TPKer

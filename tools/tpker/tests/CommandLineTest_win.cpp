// The real TPKer.exe on command lines and batch files: exact console output and exit status.
#include <gtest/gtest.h>

#include <windows.h>

#include "engine/resource/PackageWriter.h"
#include "engine/resource/tests/TempTree_win.h"
#include "tools/tpker/CommandLine.h"
#include "tools/tpker/tests/ToolRun_win.h"

namespace TPKer {
namespace {

using Testing::consoleText;
using Testing::entriesOf;
using Testing::runTool;
using Tk3D::Testing::TempTree;

// A finished package without entries. The tests need real package bytes for a file that matches
// the output template, because packing opens all such files first and would stop at a damaged one.
std::string emptyPackage()
{
    Tk3D::CPackageMemoryOutput out;
    Tk3D::CFolderPackageWriter(out).finishPackage();
    return std::string(out.bytes().begin(), out.bytes().end());
}

// A base folder holding a folder "media" with one file.
class ToolCommandLine : public testing::Test {
protected:
    void SetUp() override { tree.write("media/a.txt", "a"); }
    // Ends with a backslash like the base folder the tool builds from its current directory, so
    // expected paths are made by plain appending.
    std::string base() const { return tree.path() + "\\"; }
    TempTree tree;
};

struct LineCase {
    const char* arguments;
    std::string expected; // with "\n" line ends
};

// All the lines run in one shared folder, which works because none of them writes anything. A
// rejected line is reported as text only, hence exit status 0 throughout, also for the missing
// scene, which even prints Done.
TEST_F(ToolCommandLine, RejectedCommandLinesPrintTheirErrorAndExitWithZero)
{
    // Base and name together make 260 characters, one past the limit before the digits and
    // extension are added. The subtraction is unsigned, so the temporary folder's path has to be
    // shorter than that.
    const std::string longName(260 - base().size(), 'n');
    const LineCase cases[] = {
        {"", Text::usage()},
        {"/?", Text::usage()},
        {"/x", Text::error("Unknown command")},
        {"/n -x out0000.tpk media", Text::error("Unknown switch")},
        {"/n -s data????.tpk", Text::error("Too few arguments")},
        {"/sr -s report.txt media", Text::error("Too few arguments")},
        {"/N data0000.tpk media", Text::error("Invalide command")},
        {"/n data????.tpk missing", Text::error("Input directory of archive does not exists")},
        {"/u data.tpk media", Text::error("Invalid output archive")},
        {"/u data0001.TPK media", Text::error("Invalid output archive")},
        {"/u data0001 media", Text::error("Invalid output archive")},
        {"/u data0001.tpk.bak media", Text::error("Invalid output archive")},
        {"/r refs.txt media\\a.txt", Text::error("Invalid package file template")},
        {"/sr -s report.txt media scene.scn", "ERROR! file scene.scn is not found\nDone.\n"},
    };
    std::vector<std::string> lines;
    for (const LineCase& c : cases)
        lines.push_back(c.arguments);
    const std::vector<Testing::CToolRun> runs = Testing::runTools(lines, tree.path());
    // The results are matched to their cases by index, so runTools has to return them in the order
    // of the lines.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].output, consoleText(cases[i].expected)) << cases[i].arguments;
        EXPECT_EQ(runs[i].exitCode, 0u) << cases[i].arguments;
    }
    EXPECT_EQ(entriesOf(tree.path()), std::vector<std::string>{"media"}) << "nothing was written";

    const Testing::CToolRun tooLong = runTool("/n " + longName + "0000.tpk media", tree.path());
    EXPECT_EQ(tooLong.output,
              consoleText(Text::error("The path \"" + base() + longName + "????.tpk\" is longer than 259 characters")));
    EXPECT_EQ(tooLong.exitCode, 0u);
}

TEST_F(ToolCommandLine, NumberedOutputNamesTakeTheNextFreeNumber)
{
    // data0007.tpk is a template like data????.tpk: the first package is number 0, then 1.
    for (const char* expected : {"data0000.tpk", "data0001.tpk"}) {
        // Both runs use the same arguments. The second finds data0000.tpk in the folder and
        // therefore moves on to 0001.
        const Testing::CToolRun run = runTool("/n data0007.tpk media", tree.path());
        EXPECT_EQ(run.output,
                  consoleText(Text::packingFrame(base() + "media", base() + "data????.tpk") + "a.txt...Ok\nDone.\n"));
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(GetFileAttributesA((tree / expected).c_str()) != INVALID_FILE_ATTRIBUTES, true) << expected;
    }
    // The number typed on the command line is never used as a file name.
    EXPECT_EQ(GetFileAttributesA((tree / "data0007.tpk").c_str()), INVALID_FILE_ATTRIBUTES);

    // A folder named with a trailing separator is the same folder.
    const Testing::CToolRun run = runTool("/n other0000.tpk media\\", tree.path());
    // The frame prints the input without its trailing backslash, and the new stem "other" starts a
    // numbering of its own.
    EXPECT_EQ(run.output,
              consoleText(Text::packingFrame(base() + "media", base() + "other????.tpk") + "a.txt...Ok\nDone.\n"));
}

TEST_F(ToolCommandLine, LastNumberIsAnErrorAndCreatesNothing)
{
    tree.write("data9999.tpk", emptyPackage());
    const Testing::CToolRun run = runTool("/n data????.tpk media", tree.path());
    // The frame comes first because the number is chosen only when the new package is begun. The
    // error is raised there, so the status is 1 and the folder keeps just its old contents.
    EXPECT_EQ(run.output,
              consoleText(Text::packingFrame(base() + "media", base() + "data????.tpk") +
                          "No package number is left for the template \"data????.tpk\": the next one would pass "
                          "9999\n"));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(entriesOf(tree.path()), (std::vector<std::string>{"data9999.tpk", "media"}));
}

TEST_F(ToolCommandLine, BatchFilesRunLineByLineFromTheirOwnFolder)
{
    // Blank lines print the usage text; runs of spaces separate like one; the final line break
    // adds no command; a nested batch file runs from its own folder.
    tree.write("jobs/media/b.txt", "b");
    tree.write("jobs/inner/media/c.txt", "c");
    tree.write("jobs/inner/more.txt", "/n   x????.tpk    media\r\n");
    tree.write("jobs/batch.txt", "/n a????.tpk media\n\n/x\n  /n  -s   b????.tpk  media  \ninner\\more.txt\n");
    const std::string jobs = base() + "jobs\\";
    const std::string expected = Text::packingFrame(jobs + "media", jobs + "a????.tpk") + "b.txt...Ok\nDone.\n" +
                                 Text::usage() + Text::error("Unknown command") +
                                 Text::packingFrame(jobs + "media", jobs + "b????.tpk") + "b.txt...Ok\nDone.\n" +
                                 Text::packingFrame(jobs + "inner\\media", jobs + "inner\\x????.tpk") +
                                 "c.txt...Ok\nDone.\n";
    const Testing::CToolRun run = runTool("jobs\\batch.txt", tree.path());
    EXPECT_EQ(run.output, consoleText(expected));
    EXPECT_EQ(run.exitCode, 0u);
    // The packages land beside the batch file and not in the folder the tool was started from.
    EXPECT_EQ(entriesOf(tree / "jobs"),
              (std::vector<std::string>{"a0000.tpk", "b0000.tpk", "batch.txt", "inner", "media"}));
    EXPECT_EQ(entriesOf(tree / "jobs\\inner"), (std::vector<std::string>{"media", "more.txt", "x0000.tpk"}));
}

TEST_F(ToolCommandLine, BatchStopsAtAnOverlongLineAndAtAnErrorInsideAJob)
{
    tree.write("long.txt", "/n a????.tpk media\n/n " + std::string(257, 'x') + "\n/n b????.tpk media\n");
    Testing::CToolRun run = runTool("long.txt", tree.path());
    EXPECT_EQ(run.output,
              consoleText(Text::packingFrame(base() + "media", base() + "a????.tpk") + "a.txt...Ok\nDone.\n" +
                          "Line 2 of the batch file \"long.txt\" is longer than 259 characters; the "
                          "batch stops\n"));
    EXPECT_EQ(run.exitCode, 1u);

    // Five bytes can not hold the 32-byte header, so opening this package as a source raises an
    // error.
    tree.write("bad/data0000.tpk", "short");
    tree.write("failing.txt", "/n c????.tpk bad\\data0000.tpk\n/n d????.tpk media\n");
    run = runTool("failing.txt", tree.path());
    EXPECT_EQ(run.output,
              consoleText(Text::packingFrame(base() + "bad\\data0000.tpk", base() + "c????.tpk") + "The package \"" +
                          base() + "bad\\data0000.tpk\" is damaged: the header is cut short (5 of 32 bytes)\n"));
    EXPECT_EQ(run.exitCode, 1u);
    // There is no c0000.tpk, as the source is opened before the output is created, and no
    // b0000.tpk or d0000.tpk, as each batch stopped before those lines.
    EXPECT_EQ(entriesOf(tree.path()),
              (std::vector<std::string>{"a0000.tpk", "bad", "failing.txt", "long.txt", "media"}));
}

// Each level adds one to the depth: the file runs at depths 1 to 16 and the call at 17 raises. The
// exception passes through all the open levels to runTool, so the message is printed once.
TEST_F(ToolCommandLine, BatchNamingItselfStopsAtTheNestingLimit)
{
    tree.write("self.txt", "self.txt\n");
    const Testing::CToolRun run = runTool("self.txt", tree.path());
    EXPECT_EQ(run.output, consoleText("The batch file \"self.txt\" is not run: batch files may call each other only "
                                      "16 levels deep; the batch stops\n"));
    EXPECT_EQ(run.exitCode, 1u);

    const Testing::CToolRun missing = runTool("nothere.txt", tree.path());
    EXPECT_EQ(missing.output, consoleText("Batch file nothere.txt does not exists\n"));
    // A missing batch file is only reported, not raised, so the status stays 0.
    EXPECT_EQ(missing.exitCode, 0u);
}

} // namespace
} // namespace TPKer

// The scene reports of the real TPKer.exe over a folder of scenes saved by the engine's scene
// writer: the references report with and without sub-folders, the report of one scene on the
// console and in its file, a report file that cannot be written, and damaged scene files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/resource/tests/TempTree_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/SceneFileSave.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "tools/tpker/tests/ToolRun_win.h"

namespace TPKer {
namespace {

using Testing::consoleText;
using Testing::runTool;
using Tk3D::Testing::readWholeFile;
using Tk3D::Testing::TempTree;

const std::string kRule = "----------------------------------------------------------";

// Stands for an object stored by name (a texture, an effect, an included scene).
class JNamed : public Tk3D::JClass {};

// A scene naming `references` in its external-reference block; the named objects are kept in
// `held` (the block's map is keyed by the objects themselves).
Tk3D::JPtr<Tk3D::JScene> sceneNaming(Tk3D::CSceneExternals& names, const std::vector<std::string>& references,
                                     std::vector<Tk3D::JPtr<JNamed>>& held)
{
    for (const std::string& reference : references) {
        held.push_back(Tk3D::makeJ<JNamed>());
        names.add(held.back().get(), reference);
    }
    return Tk3D::makeJ<Tk3D::JScene>();
}

// The lines of a text with "\r\n" line ends; a line end missing at the end is an error.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no line end after \"" << text.substr(start) << "\"";
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A references report taken apart: its scene blocks and its unreferenced files, each sorted
// (folders are listed in the file system's order), and whether the frame lines stand as they must.
struct CReferences {
    std::vector<std::vector<std::string>> scenes;
    std::vector<std::string> unreferenced;
};
CReferences partsOf(const std::string& report)
{
    const std::vector<std::string> lines = linesOf(report);
    const std::vector<std::string> head{kRule, "  External refereces of SCN-files", kRule, ""};
    const std::vector<std::string> middle{kRule, "  Files that are not external refereces of SCNs", kRule, ""};
    CReferences parts;
    EXPECT_TRUE(lines.size() >= 8 && std::equal(head.begin(), head.end(), lines.begin())) << report;
    auto split = std::search(lines.begin(), lines.end(), middle.begin(), middle.end());
    EXPECT_NE(split, lines.end()) << report;
    std::vector<std::string> block;
    for (auto it = lines.begin() + std::min<std::size_t>(4, lines.size()); it < split; ++it) {
        block.push_back(*it);
        // A block ends with two empty lines after its names.
        if (block.size() >= 4 && block[block.size() - 1].empty() && block[block.size() - 2].empty()) {
            parts.scenes.push_back(block);
            block.clear();
        }
    }
    EXPECT_TRUE(block.empty()) << report;
    if (split != lines.end())
        parts.unreferenced.assign(split + 4, lines.end());
    std::sort(parts.scenes.begin(), parts.scenes.end());
    std::sort(parts.unreferenced.begin(), parts.unreferenced.end());
    return parts;
}

std::vector<std::string> sceneBlock(const std::string& path, const std::vector<std::string>& names)
{
    std::vector<std::string> block{path + " ->", ""};
    block.insert(block.end(), names.begin(), names.end());
    block.insert(block.end(), {"", ""});
    return block;
}

// A folder "media": a scene naming a present and a missing texture, an effect kept in Shaders\ and
// a scene in a sub-folder; that scene naming the texture again; LEVEL.SCN, which is no scene for the
// report; and a file no scene names.
class SceneReports : public testing::Test {
protected:
    void SetUp() override
    {
        Tk3D::installTextureSceneKinds();
        Tk3D::CSceneExternals tableNames;
        Tk3D::JPtr<Tk3D::JScene> table = sceneNaming(tableNames,
                                                     {"wood.dds", "missing.dds", "water.fx", "sub\\ball.scn"}, held);
        // Three levels: Root, Rack within it, Ball within that; a camera beside the root.
        Tk3D::JPtr<Tk3D::JGroup> root = Tk3D::makeJ<Tk3D::JGroup>();
        root->setName("Root");
        Tk3D::JPtr<Tk3D::JGroup> rack = Tk3D::makeJ<Tk3D::JGroup>();
        rack->setName("Rack");
        Tk3D::JPtr<Tk3D::JNode> ball = Tk3D::makeJ<Tk3D::JNode>();
        ball->setName("Ball");
        rack->addChild(ball.get());
        root->addChild(rack.get());
        table->addChild(root.get());
        Tk3D::JPtr<Tk3D::JCamera> eye = Tk3D::makeJ<Tk3D::JCamera>();
        eye->setName("Eye");
        table->addChild(eye.get());
        table->namedNodes["rack"] = rack;
        table->namedNodes["Eye"] = eye;
        // A texture map over the present texture, named in the scene.
        Tk3D::JPtr<Tk3D::JTextureValue> wood = Tk3D::makeJ<Tk3D::JValue<IDirect3DBaseTexture9>>(nullptr);
        tableNames.add(wood.get(), "wood.dds");
        table->namedTextureMaps["cloth"] = Tk3D::makeJ<Tk3D::JModelTextureMap>(wood.get());
        table->namedAnimations["break"] = {0, 2.5f};
        table->namedAnimations["Roll"] = {1, 120};
        tableBytes = Tk3D::sceneFileBytes(*table, tableNames);
        tree.write("media/table.scn", std::string(tableBytes.begin(), tableBytes.end()));

        Tk3D::CSceneExternals ballNames;
        const std::vector<uint8_t> ballBytes =
            Tk3D::sceneFileBytes(*sceneNaming(ballNames, {"WOOD.DDS", "sub\\felt.dds"}, held), ballNames);
        tree.write("media/sub/ball.scn", std::string(ballBytes.begin(), ballBytes.end()));
        tree.write("media/sub/felt.dds", "dds");
        Tk3D::CSceneExternals levelNames;
        const std::vector<uint8_t> levelBytes = Tk3D::sceneFileBytes(*sceneNaming(levelNames, {"level.dds"}, held),
                                                                     levelNames);
        tree.write("media/LEVEL.SCN", std::string(levelBytes.begin(), levelBytes.end()));
        tree.write("media/wood.dds", "dds");
        tree.write("media/Shaders/water.fx", "technique t {}");
        tree.write("media/notes.txt", "notes");
    }

    std::string media() const { return tree / "media"; }
    std::string report() const { return readWholeFile(tree / "report.txt"); }

    TempTree tree;
    std::vector<Tk3D::JPtr<JNamed>> held;
    std::vector<uint8_t> tableBytes;
};

TEST_F(SceneReports, ReferencesOfTheFolderAndFilesNoSceneNames)
{
    const Testing::CToolRun run = runTool("/r report.txt media", tree.path());
    EXPECT_EQ(run.output, consoleText(media() + "\\table.scn...Ok\nDone.\n"));
    EXPECT_EQ(run.exitCode, 0u);
    const CReferences parts = partsOf(report());
    EXPECT_EQ(parts.scenes,
              (std::vector<std::vector<std::string>>{
                  sceneBlock(media() + "\\table.scn", {"wood.dds", "missing.dds    - UNSOLVED!",
                                                       "water.fx    - UNSOLVED!", "sub\\ball.scn    - UNSOLVED!"})}));
    // Without "-s" the sub-folders' files are not collected: the effect in Shaders and the scene in
    // the sub-folder are unsolved, and neither is listed.
    EXPECT_EQ(parts.unreferenced, (std::vector<std::string>{"LEVEL.SCN", "notes.txt", "table.scn"}));
}

TEST_F(SceneReports, ReferencesWithSubFolders)
{
    const Testing::CToolRun run = runTool("/r -s report.txt media", tree.path());
    const std::string console = run.output;
    EXPECT_NE(console.find(consoleText(media() + "\\table.scn...Ok\n")), std::string::npos) << console;
    EXPECT_NE(console.find(consoleText(media() + "\\sub\\ball.scn...Ok\n")), std::string::npos) << console;
    EXPECT_EQ(console.substr(console.size() - 7), "Done.\r\n");
    const CReferences parts = partsOf(report());
    EXPECT_EQ(parts.scenes, (std::vector<std::vector<std::string>>{
                                sceneBlock(media() + "\\sub\\ball.scn", {"WOOD.DDS", "sub\\felt.dds"}),
                                sceneBlock(media() + "\\table.scn",
                                           {"wood.dds", "missing.dds    - UNSOLVED!", "water.fx", "sub\\ball.scn"})}));
    EXPECT_EQ(parts.unreferenced, (std::vector<std::string>{"LEVEL.SCN", "notes.txt", "table.scn"}));
}

TEST_F(SceneReports, DamagedBlocksGiveTheNamesReadSoFar)
{
    // A size word far beyond the file, and a file cut inside its second name.
    std::string claims(tableBytes.begin(), tableBytes.begin() + 4 + 9 + 5);
    claims[0] = claims[1] = claims[2] = '\x7f';
    tree.write("media/big.scn", claims);
    tree.write("media/cut.scn", std::string(tableBytes.begin(), tableBytes.begin() + 4 + 9 + 3));
    const Testing::CToolRun run = runTool("/r report.txt media", tree.path());
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output.substr(run.output.size() - 7), "Done.\r\n");
    const CReferences parts = partsOf(report());
    ASSERT_EQ(parts.scenes.size(), 3u);
    EXPECT_EQ(parts.scenes[0], sceneBlock(media() + "\\big.scn", {"wood.dds", "missi    - UNSOLVED!"}));
    EXPECT_EQ(parts.scenes[1], sceneBlock(media() + "\\cut.scn", {"wood.dds", "mis    - UNSOLVED!"}));
}

TEST_F(SceneReports, OneSceneOnTheConsoleAndInItsFile)
{
    const Testing::CToolRun run = runTool("/sr report.txt media table.scn", tree.path());
    const std::string expected = kRule + "\n  Named nodes\n" + kRule +
                                 "\nEye -> class Tk3D::JCamera\nrack -> class Tk3D::JGroup\n\n" + kRule +
                                 "\n  Named textures\n" + kRule + "\ncloth -> class Tk3D::JModelTextureMap\n\n" +
                                 kRule + "\n  Named animations\n" + kRule +
                                 "\nbreak -> (begin=0 end=2.5)\nRoll -> (begin=1 end=120)\n\n" + kRule +
                                 "\n  Hierarchy\n" + kRule +
                                 "\n -> (class Tk3D::JScene)\n  Root -> (class Tk3D::JGroup)\n    Rack -> (class "
                                 "Tk3D::JGroup)\n      Ball -> (class Tk3D::JNode)\n  Eye -> (class Tk3D::JCamera)\n\n";
    EXPECT_EQ(run.output, consoleText(expected + "Done.\n"));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(report(), consoleText(expected));
}

TEST_F(SceneReports, AReportFileThatCannotBeWrittenIsSaidAndTheCommandIsNotDone)
{
    tree.makeFolder("report.txt"); // a folder of that name: the file cannot be opened
    const Testing::CToolRun run = runTool("/sr report.txt media table.scn", tree.path());
    EXPECT_EQ(run.output.rfind(consoleText("ERROR : cannot open " + tree / "report.txt" + "\n" + kRule + "\n"), 0), 0u)
        << run.output;
    EXPECT_NE(run.output.find(consoleText("      Ball -> (class Tk3D::JNode)\n")), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Done."), std::string::npos) << run.output;

    const Testing::CToolRun references = runTool("/r report.txt media", tree.path());
    EXPECT_EQ(references.output, consoleText("ERROR : cannot open " + tree / "report.txt" + "\n"));
}

TEST_F(SceneReports, AMalformedSceneStopsWithTheReadersError)
{
    tree.write("media/bad.scn", std::string(tableBytes.begin(), tableBytes.end() - 9));
    const Testing::CToolRun run = runTool("/sr report.txt media bad.scn", tree.path());
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_EQ(run.output.find("Done."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Malformed scene file: file ends inside a field"), std::string::npos) << run.output;
}

} // namespace
} // namespace TPKer

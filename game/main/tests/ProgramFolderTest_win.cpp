/*
 * Checks that entering a program's folder makes the directory part of its path current, and that a
 * failure throws std::runtime_error and leaves the current directory as it was. The current
 * directory belongs to the whole process, so a test that changes it saves it first and restores it
 * at the end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>

#include "engine/resource/tests/TempTree_win.h"
#include "game/main/ProgramFolder_win.h"
#include "tests/support/ErrorText.h"

namespace Tk3D {
namespace {

std::string currentDirectory()
{
    char path[MAX_PATH * 4] = "";
    GetCurrentDirectoryA(sizeof path, path);
    return path;
}

std::string errorOf(const std::string& path)
{
    return Testing::errorOf<std::runtime_error>([&] { enterFolderOf(path); });
}

TEST(ProgramFolder, TheFolderOfTheProgramBecomesCurrent)
{
    const std::string saved = currentDirectory();
    Testing::TempTree tree;
    tree.makeFolder("game");
    enterFolderOf(tree / "game\\Pool.exe");
    EXPECT_EQ(currentDirectory(), tree / "game");
    // A forward slash ends the folder part just as a backslash does.
    enterFolderOf(tree.path() + "/Pool.exe");
    EXPECT_EQ(currentDirectory(), tree.path());
    // Must run before the tree goes out of scope: Windows does not remove a folder that is a
    // process's current directory.
    SetCurrentDirectoryA(saved.c_str());
}

TEST(ProgramFolder, AFolderThatCannotBeEnteredIsAnError)
{
    const std::string saved = currentDirectory();
    Testing::TempTree tree;
    EXPECT_EQ(errorOf(tree / "missing\\Pool.exe"),
              "Cannot enter the program's folder \"" + (tree / "missing\\") + "\"");
    // The 300-character name takes the path past MAX_PATH (260).
    const std::string tooLong = tree.path() + "\\" + std::string(300, 'x') + "\\Pool.exe";
    EXPECT_NE(errorOf(tooLong).find("Cannot enter the program's folder"), std::string::npos);
    EXPECT_EQ(currentDirectory(), saved); // nothing changed
}

TEST(ProgramFolder, TheTestProgramsOwnFolderIsEntered)
{
    const std::string saved = currentDirectory();
    enterProgramFolder();
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder.erase(folder.find_last_of("\\/"));
    EXPECT_EQ(currentDirectory(), folder);
    SetCurrentDirectoryA(saved.c_str());
}

} // namespace
} // namespace Tk3D

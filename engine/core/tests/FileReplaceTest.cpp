// Replacing writes: the new content appears whole, an existing file is replaced, and a write that
// cannot be made is reported and leaves the old file and no temporary file behind.
#include "engine/core/FileReplace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

using namespace Tk3D;

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileReplace : public testing::Test {
protected:
    // The names in the folder, sorted.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    Testing::TempFolder temp{"tk-file-replace"};
    const fs::path folder{temp.path()};
};

} // namespace

TEST_F(FileReplace, WritesNewAndReplacesOldFiles)
{
    const std::string path = (folder / "players.txt").string();
    const std::string first("\"one\"\r\n\0\xff", 9);
    writeFileReplacing(path, first);
    EXPECT_EQ(readAll(path), first);
    writeFileReplacing(path, std::string("\"two\"\r\n"));
    EXPECT_EQ(readAll(path), "\"two\"\r\n");
    writeFileReplacing(path, std::string());
    EXPECT_EQ(readAll(path), "");
    EXPECT_EQ(listing(), std::vector<std::string>{"players.txt"});
}

TEST_F(FileReplace, AFailedWriteKeepsTheOldFile)
{
    // The temporary file cannot be made in a folder that does not exist.
    const std::string missing = (folder / "absent" / "players.txt").string();
    try {
        writeFileReplacing(missing, std::string("x"));
        FAIL() << "no error";
    } catch (const CFileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot write \"" + missing + "\": the temporary file cannot be created"),
                  std::string::npos)
            << e.what();
    }

    // A folder in the file's place cannot be replaced by the new file: the folder and its content
    // stay, and the temporary file is gone.
    const fs::path blocked = folder / "settings.txt";
    fs::create_directories(blocked);
    std::ofstream(blocked / "inside.txt") << "kept";
    EXPECT_THROW(writeFileReplacing(blocked.string(), std::string("new")), CFileWriteError);
    EXPECT_EQ(readAll(blocked / "inside.txt"), "kept");
    EXPECT_EQ(listing(), std::vector<std::string>{"settings.txt"});
}

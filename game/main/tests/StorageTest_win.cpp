// The Storage folder at start-up, in a private folder: created when missing, kept when there, and
// refused with the reason when a file stands in its place.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/resource/tests/TempTree_win.h"
#include "game/main/Storage_win.h"

namespace Tk3D {
namespace {

using Testing::CurrentDirectory;
using Testing::readWholeFile;
using Testing::TempTree;

class StorageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::freopen(m_elsewhere.c_str(), "a", stderr), nullptr); }
    // Standard error leaves both trees before they are removed.
    void TearDown() override { std::freopen("NUL", "a", stderr); }

    TempTree tree;
    TempTree other;
    std::string m_elsewhere = other / "stderr.txt";
    CurrentDirectory cd{tree.path()};
};

bool isFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(StorageTest, MissingFolderIsCreatedAndTheLogAppendedTo)
{
    openStorage();
    ASSERT_TRUE(isFolder(tree / "Storage"));
    std::fputs("first\n", stderr);
    std::fflush(stderr);
    EXPECT_EQ(readWholeFile(tree / "Storage\\errorlog.txt"), "first\r\n");

    std::freopen(m_elsewhere.c_str(), "a", stderr);
    openStorage(); // an existing folder is fine
    std::fputs("second\n", stderr);
    std::fflush(stderr);
    EXPECT_EQ(readWholeFile(tree / "Storage\\errorlog.txt"), "first\r\nsecond\r\n");
}

TEST_F(StorageTest, FileInThePlaceOfTheFolderIsRefused)
{
    tree.write("Storage", "a file, not a folder");
    try {
        openStorage();
        FAIL() << "a file was taken for the Storage folder";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Storage is not a folder");
    }
    EXPECT_EQ(readWholeFile(tree / "Storage"), "a file, not a folder");
    std::fputs("still here\n", stderr);
    std::fflush(stderr);
    EXPECT_EQ(readWholeFile(m_elsewhere), "still here\r\n");
}

} // namespace
} // namespace Tk3D

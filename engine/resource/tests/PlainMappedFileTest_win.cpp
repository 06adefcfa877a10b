/*
 * Checks memory-mapped files, the windows cut from them, and the in-memory block that offers the
 * same interface. The file tests typically write known bytes into a temporary folder, open the
 * file and compare what a view shows with what was written. A view is made when data is first
 * asked for, so opening, mapping, unmapping and closing are checked as separate steps. Reading and
 * writing are two overloads of getData, chosen by whether the object is const, and the tests lean
 * on that choice. The last test repeats the window rules for JMemoryBlock, with no file behind it.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "engine/core/NameCompare.h"
#include "engine/resource/MemoryBlock_win.h"
#include "engine/resource/PlainMappedFile_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/text/StructuredDataText.h"
#include "tests/support/ErrorText.h"

namespace Tk3D {
namespace {

using Testing::CurrentDirectory;
using Testing::TempTree;

// The byte at i is i * 7 plus one more for every 251 bytes passed, so neighbouring blocks of 256
// differ: index 0 gives 0, index 256 gives 1793 & 0xFF = 1. The sequence repeats after 251 * 256 =
// 64256 bytes, which does not divide 65536, so a window taken from a wrong mapping boundary shows
// other bytes.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::string bytesOf(JMappedMemory& memory)
{
    // The const reference selects the reading overload. Calling getData on the non-const object
    // would ask for a writable view, which throws for a file opened read-only.
    const JMappedMemory& readOnly = memory;
    const uint8_t* data = readOnly.getData();
    // A null pointer stands for no bytes, and std::string must not be built from it, so it becomes
    // an empty string.
    return data ? std::string(reinterpret_cast<const char*>(data), memory.getSize()) : std::string();
}

using Testing::errorOf;

class PlainMappedFileTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so tests can reuse a file name such as
    // a.bin without meeting each other's files.
    TempTree tree;
};

TEST_F(PlainMappedFileTest, MapsAWholeFileAndReportsItsFullPath)
{
    const std::string bytes = pattern(5000);
    const std::string path = tree.write("a.bin", bytes);
    // The file is then opened by its bare name, which resolves against this folder, while getName
    // must still give the full path.
    CurrentDirectory cd(tree.path());
    JPtr<JPlainMappedFile> file = createMappedFile("a.bin", FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_READ);
    EXPECT_EQ(file->getSize(), 5000u);
    EXPECT_TRUE(equalsIgnoringCase(file->getName(), path)) << file->getName();
    EXPECT_FALSE(file->isMapped());
    EXPECT_EQ(bytesOf(*file), bytes);
    EXPECT_TRUE(file->isMapped());
}

TEST_F(PlainMappedFileTest, EmptyFileHasNoMappingAndNoData)
{
    // Windows refuses to create a file mapping for a file of length zero, so an empty file has to
    // open without one and answer null for its data.
    const std::string path = tree.write("empty.bin", "");
    JPtr<JPlainMappedFile> file = openMappedFile(path.c_str(), 0, FILE_SHARE_READ);
    EXPECT_EQ(file->getSize(), 0u);
    const JPlainMappedFile& readOnly = *file;
    EXPECT_EQ(readOnly.getData(), nullptr);
    // Offset 0 is already the end of an empty file. An offset equal to the size is allowed and
    // gives an empty window.
    JPtr<JMappedMemory> child = file->createChild(0, 0);
    EXPECT_EQ(child->getSize(), 0u);
    EXPECT_EQ(std::as_const(*child).getData(), nullptr);
}

TEST_F(PlainMappedFileTest, OpenErrorsNameTheFileAsPassed)
{
    CurrentDirectory cd(tree.path());
    try {
        createMappedFile("missing.bin", 0, FILE_SHARE_READ);
        FAIL() << "opened a missing file";
    } catch (const JPlainMappedFile::COpenError& e) {
        // Error 2 is the Windows code for a file that was not found. The message keeps the name as
        // the caller wrote it, not the full path.
        EXPECT_STREQ(e.what(), "JPlainMappedFile::JPlainMappedFile: can't open file 'missing.bin' (error 2)");
    }
    // No file x is written here, yet the complaint is about the access value, so that argument is
    // checked before the open is tried.
    EXPECT_EQ(errorOf([&] { JPlainMappedFile f("x", 3, 0, OPEN_EXISTING, 0, 0); }),
              "JPlainMappedFile::JPlainMappedFile: invalid <access>");
}

TEST_F(PlainMappedFileTest, RefusesPathsLongerThanTheSupportedLength)
{
    // One name longer than the limit by itself, and one short name whose full path is too long.
    const std::string longName = tree.path() + "\\" + std::string(300, 'n') + ".bin";
    CurrentDirectory cd(tree.path());
    // The second name has 4 + 245 + 4 = 253 characters, which is within 259. With the folder's
    // path and a separator in front it passes the limit once that path has 6 characters or more.
    for (const std::string& name : {longName, "sub\\" + std::string(245, 's') + ".bin"}) {
        EXPECT_EQ(errorOf([&] { createMappedFile(name.c_str(), 0, FILE_SHARE_READ); }),
                  "JPlainMappedFile::JPlainMappedFile: can't open file '" + name +
                      "' (its full path is longer than 259 characters)");
        // The text alone does not prove the type; callers that catch COpenError must get this
        // failure too.
        EXPECT_THROW(createMappedFile(name.c_str(), 0, FILE_SHARE_READ), JPlainMappedFile::COpenError);
    }
}

TEST_F(PlainMappedFileTest, RefusesFilesOf4GBOrMore)
{
    const std::string path = tree / "huge.bin";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    // A sparse file reaches its length without taking that much disk space. The result is not
    // checked, because growing the file below decides whether the test can run.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER size;
    // This is 4 GB plus 16 bytes. Code that kept just the low 32 bits would take the file for one
    // of 16 bytes and open it.
    size.QuadPart = 0x100000010LL;
    const bool grown = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    // The handle was opened with share mode 0, so it must be closed before the mapped open, which
    // would otherwise fail with a sharing error instead of the size error.
    CloseHandle(h);
    if (!grown)
        GTEST_SKIP() << "the test folder cannot hold a file of 4 GB";
    EXPECT_EQ(errorOf([&] { createMappedFile(path.c_str(), 0, FILE_SHARE_READ); }),
              "JPlainMappedFile::JPlainMappedFile: file '" + path + "' is 4 GB or larger, which is not supported");
}

TEST_F(PlainMappedFileTest, WindowsMapFromTheAllocationGranularity)
{
    const std::string bytes = pattern(200000);
    JPtr<JPlainMappedFile> file = createMappedFile(tree.write("big.bin", bytes).c_str(), 0, FILE_SHARE_READ);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // The figures below hold for this granularity alone, so the test stops here on any other
    // value.
    ASSERT_EQ(info.dwAllocationGranularity, 65536u);
    JPtr<JMappedMemory> child = file->createChild(70000, 100);
    EXPECT_EQ(child->getSize(), 100u);
    const uint8_t* data = std::as_const(*child).getData();
    // A view can start only at a multiple of the granularity, so offset 70000 is reached from a
    // view at 65536, and the pointer stands 70000 - 65536 = 4464 bytes into it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 65536, 4464u);
    EXPECT_EQ(bytesOf(*child), bytes.substr(70000, 100));
    EXPECT_FALSE(file->isMapped()); // a window maps only itself
    EXPECT_EQ(child->getName(), file->getName());
}

TEST_F(PlainMappedFileTest, WindowsOfSizeZeroReachToTheEnd)
{
    const std::string bytes = pattern(50);
    JPtr<JPlainMappedFile> file = createMappedFile(tree.write("small.bin", bytes).c_str(), 0, FILE_SHARE_READ);
    JPtr<JMappedMemory> child = file->createChild(10, 0);
    EXPECT_EQ(child->getSize(), 40u);
    // Offsets count from the parent: 5 within a window at 10 is byte 15 of the file, which leaves
    // 50 - 15 = 35 bytes.
    JPtr<JMappedMemory> grandchild = child->createChild(5, 0);
    EXPECT_EQ(grandchild->getSize(), 35u);
    EXPECT_EQ(bytesOf(*grandchild), bytes.substr(15));

    JPtr<JMappedMemory> window = file->createChild(10, 20);
    JPtr<JMappedMemory> rest = window->createChild(5, 0);
    EXPECT_EQ(rest->getSize(), 15u); // the rest of the window, not of the file
    EXPECT_EQ(bytesOf(*rest), bytes.substr(15, 15));
    // Offset 20 is the exact end of the 20-byte window, so the result is empty, even though the
    // file has 20 more bytes behind it.
    JPtr<JMappedMemory> emptyAtEnd = window->createChild(20, 0);
    EXPECT_EQ(emptyAtEnd->getSize(), 0u);
    EXPECT_EQ(std::as_const(*emptyAtEnd).getData(), nullptr);
    JPtr<JMappedMemory> atFileEnd = file->createChild(50, 0);
    EXPECT_EQ(atFileEnd->getSize(), 0u);
}

TEST_F(PlainMappedFileTest, WindowsMustLieInsideTheirParent)
{
    JPtr<JPlainMappedFile> file = createMappedFile(tree.write("small.bin", pattern(50)).c_str(), 0, FILE_SHARE_READ);
    struct Window {
        uint32_t offset, size;
    };
    // The last two sums overflow 32 bits: 0xFFFFFFF0 + 0x20 wraps to 16 and 1 + 0xFFFFFFFF wraps
    // to 0. Both would look as if they lay inside the 50 bytes if the check added them in 32 bits.
    for (Window w : {Window{51, 0}, Window{40, 11}, Window{0, 51}, Window{0xFFFFFFF0u, 0x20}, Window{1, 0xFFFFFFFFu}})
        EXPECT_THROW(file->createChild(w.offset, w.size), std::out_of_range) << w.offset << " " << w.size;
    JPtr<JMappedMemory> window = file->createChild(10, 20);
    // Limits come from the window, not the file: 21 bytes at 0 would end at byte 31 of the file,
    // still inside it, but they leave the 20-byte window.
    for (Window w : {Window{21, 0}, Window{15, 6}, Window{0, 21}, Window{0xFFFFFFFFu, 2}})
        EXPECT_THROW(window->createChild(w.offset, w.size), std::out_of_range) << w.offset << " " << w.size;
    const std::string error = errorOf([&] { file->createChild(40, 11); });
    EXPECT_EQ(error, "JPlainMappedFile::JChild: window at offset 40 of 11 bytes lies outside file '" + file->getName() +
                         "' of 50 bytes");
}

TEST_F(PlainMappedFileTest, UnmapAndMapAgain)
{
    const std::string bytes = pattern(300);
    JPtr<JPlainMappedFile> file = createMappedFile(tree.write("a.bin", bytes).c_str(), 0, FILE_SHARE_READ);
    JPtr<JMappedMemory> child = file->createChild(100, 50);
    file->unmap();
    child->unmap(); // nothing mapped: nothing to do
    EXPECT_EQ(bytesOf(*file), bytes);
    EXPECT_EQ(bytesOf(*child), bytes.substr(100, 50));
    file->unmap();
    child->unmap();
    // The child is read next while the file has no view, which shows that each object maps and
    // unmaps its own.
    EXPECT_FALSE(file->isMapped());
    EXPECT_EQ(bytesOf(*child), bytes.substr(100, 50));
    EXPECT_EQ(bytesOf(*file), bytes);
}

TEST_F(PlainMappedFileTest, WritableDataOnlyWithWriteAccess)
{
    const std::string path = tree.write("w.bin", pattern(100));
    JPtr<JPlainMappedFile> readOnly = createMappedFile(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // The pointer leads to a non-const object, so this call picks the writing overload and throws
    // instead of handing out read-only memory.
    EXPECT_EQ(errorOf([&] { readOnly->getData(); }),
              "JPlainMappedFile: file '" + readOnly->getName() + "' is opened read-only; it has no view for writing");
    JPtr<JMappedMemory> readOnlyChild = readOnly->createChild(10, 10);
    EXPECT_THROW(readOnlyChild->getData(), std::runtime_error);
    // The file and its window are both let go before the writable open, which passes 0 for sharing
    // and would fail while another handle is open.
    readOnly = nullptr;
    readOnlyChild = nullptr;

    {
        // Created directly because createMappedFile takes no access argument. The enclosing block
        // ends the views and the handle before the file is read back from disk.
        JPtr<JPlainMappedFile> writable(new JPlainMappedFile(path.c_str(), FILE_MAP_WRITE, 0, OPEN_EXISTING, 0, 0));
        std::memcpy(writable->getData(), "head", 4);
        JPtr<JMappedMemory> child = writable->createChild(70, 10);
        std::memcpy(child->getData(), "tail", 4);
    }
    const std::string written = Testing::readWholeFile(path);
    EXPECT_EQ(written.substr(0, 4), "head");
    EXPECT_EQ(written.substr(70, 4), "tail");
}

TEST_F(PlainMappedFileTest, TextReaderNamesTheFileAndUnmapsWhenDone)
{
    const std::string path = tree.write("global.txt", "Video {\r\n  Width abc\r\n}\r\n");
    JPtr<JPlainMappedFile> file = createMappedFile(path.c_str(), FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_READ);
    try {
        // True asks the reader to unmap the file when it is destroyed, here by the exception from
        // readInt. Section and key are matched without regard to case.
        CStructuredDataText r(JPtr<JMappedMemory>(file), true);
        r.enterSection("video");
        r.expectKey("width");
        r.readInt();
        FAIL() << "abc read as an integer";
    } catch (const CStructuredDataText::exception& e) {
        EXPECT_EQ(std::string(e.what()), "File \"" + file->getName() + "\", line 3, column 2 - Integer expected");
    }
    EXPECT_FALSE(file->isMapped());
    {
        CStructuredDataText r(JPtr<JMappedMemory>(file), false);
        EXPECT_EQ(r.getToken(), "Video");
    }
    EXPECT_TRUE(file->isMapped());
}

TEST_F(PlainMappedFileTest, AnswersIUnknownOnTheSameCount)
{
    JPtr<JPlainMappedFile> file = createMappedFile(tree.write("a.bin", "x").c_str(), 0, FILE_SHARE_READ);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // One reference is held by file and one by QueryInterface, so the Release below returns 1 and
    // leaves the object to file.
    EXPECT_EQ(file->refCount(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);
}

TEST(MemoryBlock, WindowsShareTheBytesAndMustLieInside)
{
    JPtr<JMemoryBlock> block = makeJ<JMemoryBlock>(std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}, "mesh");
    EXPECT_EQ(bytesOf(*block), "abcde");
    JPtr<JMappedMemory> window = block->createChild(1, 3);
    EXPECT_EQ(bytesOf(*window), "bcd");
    EXPECT_EQ(window->getName(), "mesh");
    EXPECT_EQ(bytesOf(*window->createChild(1, 0)), "cd") << "size 0 reaches to the end of the window";
    // The write goes through the window to byte 1 of the block, so the window shares the bytes and
    // holds no copy.
    window->getData()[0] = 'B';
    EXPECT_EQ(bytesOf(*block), "aBcde");
    block = nullptr;
    EXPECT_EQ(bytesOf(*window), "Bcd") << "a window keeps the bytes alive";
    // The check uses the window's own 3 bytes: 2 + 2 = 4 is too far. In the next case the size is
    // 0, but the offset 4 already lies past the end.
    EXPECT_EQ(errorOf([&] { window->createChild(2, 2); }),
              "Tk3D::JMemoryBlock: a window of 2 bytes at 2 does not lie inside 3 bytes");
    EXPECT_EQ(errorOf([&] { window->createChild(4, 0); }),
              "Tk3D::JMemoryBlock: a window of 0 bytes at 4 does not lie inside 3 bytes");
    JPtr<JMemoryBlock> empty = makeJ<JMemoryBlock>(std::vector<uint8_t>());
    EXPECT_EQ(static_cast<const JMemoryBlock&>(*empty).getData(), nullptr);
    EXPECT_EQ(empty->getSize(), 0u);
}

} // namespace
} // namespace Tk3D

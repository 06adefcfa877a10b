/*
 * Checks how a resource name is looked up across mounted folders and packages. The fixture builds
 * a small game tree, makes it the current folder and mounts it in order; openResource then asks
 * the mounted sources in that order and the first one that has the name wins. Opened resources are
 * cached by name, so the tests also follow when the same object returns and when a file is closed.
 * Mounts and caches are state of the whole process, so each test resets them before and after. The
 * last tests cover refused names, damaged packages and mixed patterns.
 */
#include <gtest/gtest.h>

#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/PackageBuilder.h"
#include "engine/resource/tests/TempTree_win.h"

namespace Tk3D {
namespace {

using Testing::CurrentDirectory;
using Testing::PackageBuilder;
using Testing::TempTree;

std::string bytesOf(const JPtr<JMappedMemory>& memory)
{
    const JMappedMemory& readOnly = *memory;
    const uint8_t* data = readOnly.getData();
    return data ? std::string(reinterpret_cast<const char*>(data), memory->getSize()) : std::string();
}

// Whether no handle of this process keeps the file open (a mapped file shares reading only).
bool isClosed(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Every failure counts as not closed, so a path that does not exist gives false as well.
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// The game's tree: Media, three numbered packages and Storage, mounted in the game's order.
class ResourceSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The mounted sources and caches outlive a fixture, so what an earlier test left must go
        // before this one mounts its own.
        resetResourceSearch();
        tree.write("Media/textures/a.dds", "loose a");
        tree.write("Media/ui/menu.txt", "loose menu");
        tree.write("Storage/global.txt", "settings");
        tree.write("secret.txt", "outside every source");

        PackageBuilder oldest;
        oldest.add("textures/b.dds", "oldest b");
        oldest.add("shaders/water.fxo", "compiled water");
        oldest.add("shaders/glass.fxo", "old glass");
        oldest.add("only/oldest.txt", "oldest only");
        tree.write("data0001.tpk", oldest.build());

        PackageBuilder middle;
        // Stored with a backslash, yet found later as "Textures/B.dds": neither the separator nor
        // the case of a stored name matters.
        middle.add("textures\\b.dds", "middle b");
        tree.write("data0002.tpk", middle.build());

        PackageBuilder newest;
        // The package still mounts with this text, so the magic does not decide whether a file is
        // accepted.
        newest.magic = "whatever the magic says";
        newest.add("TEXTURES\\A.DDS", "packed a");
        // The returned index identifies the entry, and the alias below uses it to give the same
        // data a second name.
        const int32_t c = newest.add("textures/c.dds", "newest c");
        newest.addAlias("textures/c_alias.dds", c);
        // An absent entry names a resource without supplying it. The oldest package does hold
        // glass.fxo, while only_absent.fxo is held by no source.
        newest.addAbsent("shaders/glass.fxo");
        newest.addAbsent("shaders/only_absent.fxo");
        newest.addNameOnly("empty.txt");
        tree.write("data0010.tpk", newest.build());
    }
    // Runs before the members are destroyed, so the search lets go of its files while the
    // temporary folder still exists.
    void TearDown() override { resetResourceSearch(); }

    // The patterns are relative and need the current folder to be the tree. The order of the calls
    // is the order of the search: loose files first, then packages, then Storage.
    void mountAll()
    {
        EXPECT_EQ(mountResources("Media"), 1);
        EXPECT_EQ(mountResources("data*.tpk"), 3);
        EXPECT_EQ(mountResources("Storage"), 1);
    }

    // Must stay declared before cd: members are built in this order, and cd needs the path. They
    // are destroyed in reverse, so cd goes first.
    TempTree tree;
    CurrentDirectory cd{tree.path()};
};

std::string lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(ResourceSearchTest, MountsInSearchOrderWithTheHighestPackageFirst)
{
    mountAll();
    std::vector<std::string> order;
    for (const JPtr<JRCItem>& c : resourceComponents())
        order.push_back(c->path + (c->isPackage ? " (package)" : ""));
    const std::string root = lowered(tree.path());
    // Within one pattern the highest name comes first, so data0010 precedes data0002. Component
    // paths are full and in lower case.
    EXPECT_EQ(order, (std::vector<std::string>{root + "\\media", root + "\\data0010.tpk (package)",
                                               root + "\\data0002.tpk (package)", root + "\\data0001.tpk (package)",
                                               root + "\\storage"}));
    // A pattern that matches nothing returns 0 without throwing and leaves the five mounted
    // sources as they were.
    EXPECT_EQ(mountResources("nothing*.tpk"), 0);
    EXPECT_EQ(resourceComponents().size(), 5u);
}

TEST_F(ResourceSearchTest, LooseFilesOverridePackagesAndNewerPackagesOlderOnes)
{
    mountAll();
    EXPECT_EQ(bytesOf(openResource("textures/a.dds")), "loose a");
    // The newest package lacks this name, and both older ones have it; data0002 is asked before
    // data0001.
    EXPECT_EQ(bytesOf(openResource("Textures/B.dds")), "middle b");
    EXPECT_EQ(bytesOf(openResource("only/oldest.txt")), "oldest only");
    EXPECT_EQ(bytesOf(openResource("global.txt")), "settings");
}

TEST_F(ResourceSearchTest, AliasesAndAbsentEntries)
{
    mountAll();
    EXPECT_EQ(bytesOf(openResource("textures/c_alias.dds")), "newest c");
    // Absent in the newest package: the search goes on and finds the older compiled effect.
    EXPECT_TRUE(resourceExists("shaders/glass.fxo"));
    EXPECT_EQ(bytesOf(openResource("shaders/glass.fxo")), "old glass");
    // Absent everywhere: neither found nor opened.
    EXPECT_FALSE(resourceExists("shaders/only_absent.fxo"));
    EXPECT_THROW(openResource("shaders/only_absent.fxo"), std::runtime_error);
    EXPECT_FALSE(resourceExists("empty.txt"));
    try {
        openResource("\\shaders\\only_absent.fxo");
        FAIL();
    } catch (const std::runtime_error& e) {
        // The message shows the resolved name, with the leading separator gone and forward
        // slashes, not the text that was passed in.
        EXPECT_STREQ(e.what(), "Can not open resource file \"shaders/only_absent.fxo\"");
    }
}

TEST_F(ResourceSearchTest, SameNameGivesTheSameObjectUntilForgotten)
{
    mountAll();
    JPtr<JMappedMemory> first = openResource("ui/menu.txt");
    // Equal pointers show that both spellings lead to one cache entry.
    EXPECT_EQ(openResource("\\UI\\Menu.txt").get(), first.get());
    EXPECT_TRUE(resourceExists("UI/MENU.TXT"));
    forgetResource("ui/menu.txt");
    JPtr<JMappedMemory> second = openResource("ui/menu.txt");
    // Still holding first matters here: were it freed, the new object could land at the same
    // address and the comparison would prove nothing.
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(bytesOf(second), "loose menu");
}

TEST_F(ResourceSearchTest, ReferringFolder)
{
    tree.write("Media/shaders/common.fxh", "shader include");
    tree.write("Media/common.fxh", "root include");
    mountAll();
    EXPECT_EQ(bytesOf(openResource("common.fxh", "shaders")), "shader include");
    // The leading slash overrides the referring folder, so the same file name reaches the copy at
    // the root.
    EXPECT_EQ(bytesOf(openResource("/common.fxh", "shaders")), "root include");
}

TEST_F(ResourceSearchTest, ClearResourceCachesKeepsWhatIsStillHeld)
{
    mountAll();
    const std::string menuPath = tree / "Media\\ui\\menu.txt";
    const std::string settingsPath = tree / "Storage\\global.txt";
    JPtr<JMappedMemory> held = openResource("ui/menu.txt");
    // The returned pointer is dropped at once, so only the cache keeps this file open, unlike the
    // menu file held above.
    openResource("global.txt");
    EXPECT_FALSE(isClosed(settingsPath));
    // Static so that the lambda can count without capturing anything.
    static int dropped = 0;
    setResourceCacheDropper(ResourceCache::Scenes, [] { ++dropped; });
    clearResourceCaches();
    // The dropper is also process-wide; removing it keeps later tests from calling it.
    setResourceCacheDropper(ResourceCache::Scenes, nullptr);
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(isClosed(settingsPath));
    EXPECT_FALSE(isClosed(menuPath));
    // Clearing must not make a second object for a file that is still in use, so the name leads
    // back to the held one.
    EXPECT_EQ(openResource("ui/menu.txt").get(), held.get());
}

TEST_F(ResourceSearchTest, NamesFromDataCannotLeaveTheirSource)
{
    mountAll();
    // SetUp writes secret.txt beside Media, so a name that climbed out of that folder would find a
    // real file and fail the test.
    for (const char* name : {"../secret.txt", "textures/../../secret.txt", "*.txt", "textures/?.dds", "ui/menu.tx?",
                             "//secret.txt", "C:secret.txt", "C:\\windows\\win.ini"}) {
        EXPECT_FALSE(resourceExists(name)) << name;
        EXPECT_THROW(openResource(name), std::runtime_error) << name;
    }
    // The folder does not help: ".." is refused even though, joined to shaders, it would stay
    // within the root.
    EXPECT_THROW(openResource("..", "shaders"), std::runtime_error);
}

// Segments that the platform trims to "..", and device names, are refused before any source is
// asked, with the reason in the message.
TEST_F(ResourceSearchTest, TrimmedParentSegmentsAndDeviceNamesAreRefused)
{
    mountAll();
    for (const char* name : {".. /secret.txt", "textures/. ./../secret.txt", "textures/... /x", "ui/.. ./menu.txt",
                             "CON", "ui/nul.txt", "textures/COM1.dds", "lpt9", "aux .txt"}) {
        EXPECT_FALSE(resourceExists(name)) << name;
        try {
            openResource(name);
            ADD_FAILURE() << name << " was opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Can not open resource file \"" + std::string(name) +
                                                 "\": a resource name may not be absolute, leave its folder "
                                                 "(\"..\", \". .\"), name a drive or a device (\"CON\", "
                                                 "\"nul.txt\") or hold wildcards");
        }
    }
    EXPECT_EQ(bytesOf(openResource("ui/menu.txt")), "loose menu");
}

TEST_F(ResourceSearchTest, DamagedPackageIsNotMountedNorCached)
{
    std::string bytes = PackageBuilder().build();
    // An empty package has 56 bytes. Cutting 3 leaves 53, too few for the directory that starts at
    // offset 36.
    bytes.resize(bytes.size() - 3);
    tree.write("bad0001.tpk", bytes);
    const std::string path = lowered(tree / "bad0001.tpk");
    try {
        mountResources("bad*.tpk");
        FAIL() << "a damaged package mounted";
    } catch (const CPackageFormatError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Tk3D::JPackage: package '" + path +
                      "' is damaged: the directory of 1 records at offset 36 reaches past the end of the file "
                      "(53 bytes)");
    }
    EXPECT_TRUE(resourceComponents().empty());
    EXPECT_THROW(getPackage(path), CPackageFormatError); // read again, not a cached empty package
    // The same path now holds a whole package and opens, so the earlier failure was not
    // remembered.
    tree.write("bad0001.tpk", PackageBuilder().build());
    EXPECT_TRUE(getPackage(path)->index().names.empty());
}

// One damaged package among good ones: the error names it and none of the pattern is mounted, so
// the game cannot start on part of its data.
TEST_F(ResourceSearchTest, DamagedPackageAmongGoodOnesMountsNone)
{
    // The number puts the damaged file between data0002 and data0010, so there is a good package
    // on either side of it.
    tree.write("data0005.tpk", "not a package");
    const std::string damaged = lowered(tree / "data0005.tpk");
    EXPECT_EQ(mountResources("Media"), 1);
    try {
        mountResources("data*.tpk");
        FAIL() << "a damaged package mounted";
    } catch (const CPackageFormatError& e) {
        EXPECT_NE(std::string(e.what()).find("package '" + damaged + "' is damaged"), std::string::npos) << e.what();
    }
    // Media came from an earlier, successful call and stays mounted; only the failing pattern adds
    // nothing.
    ASSERT_EQ(resourceComponents().size(), 1u);
    EXPECT_EQ(resourceComponents().front()->path, lowered(tree / "media"));
    EXPECT_FALSE(resourceExists("textures/c.dds")); // only in the newest good package
}

TEST_F(ResourceSearchTest, PatternMatchingAFolderAndAFile)
{
    tree.makeFolder("mix1");
    PackageBuilder p;
    p.add("x.txt", "x");
    // The name has no package extension, so being a file rather than a folder is what makes it
    // mount as a package.
    tree.write("mix2", p.build());
    EXPECT_EQ(mountResources("mix*"), 2);
    ASSERT_EQ(resourceComponents().size(), 2u);
    EXPECT_TRUE(resourceComponents().front()->isPackage);
    EXPECT_FALSE(resourceComponents().back()->isPackage);
    // Two spellings of one path give the same package object, so the case of the path does not
    // matter.
    EXPECT_EQ(getPackage(tree / "MIX2").get(), getPackage(lowered(tree / "mix2")).get());
}

} // namespace
} // namespace Tk3D

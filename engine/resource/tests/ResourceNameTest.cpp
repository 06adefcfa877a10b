/*
 * Checks the two steps a resource name goes through: makeResourcePath turns it into a path with
 * forward slashes relative to the root, and isSafeResourceName decides whether it may be looked up
 * at all. The first does not judge the name, so ".." passes through it unchanged and the second
 * has to refuse it.
 */
#include <gtest/gtest.h>

#include "engine/resource/ResourceName.h"

namespace Tk3D {
namespace {

TEST(ResourceName, ResolvesSeparatorsRootAndReferringFolder)
{
    struct Case {
        const char* name;
        const char* folder;
        const char* resolved;
    };
    // A leading separator means the root: it is removed and the folder is ignored. An empty name
    // stays empty instead of becoming the folder.
    const Case cases[] = {
        {"textures\\a.dds", nullptr, "textures/a.dds"},
        {"\\textures\\a.dds", nullptr, "textures/a.dds"},
        {"/textures/a.dds", "ui", "textures/a.dds"},
        {"common.fxh", "shaders", "shaders/common.fxh"},
        {"/common.fxh", "shaders", "common.fxh"},
        {"", "shaders", ""},
        {"./a/../b", nullptr, "./a/../b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeResourcePath(c.name, c.folder), c.resolved) << c.name;
}

TEST(ResourceName, NamesFromDataStayInsideTheirSource)
{
    for (const char* good : {"a.txt", "textures/a.dds", "./a.txt", "a/./b", "a..b/c", ".hidden", "shaders/x.fxo",
                             "a. /b", "name./x", ". a/b", "a/.. b"})
        EXPECT_TRUE(isSafeResourceName(good)) << good;
    for (const char* bad : {"", "../secret.txt", "a/../../b", "a\\..\\b", "..", "a/...", "/abs", "\\abs",
                            "C:/windows/win.ini", "c:x", "a.txt:stream", "*.txt", "a?.txt", "a<", "b>", "c\"d"})
        EXPECT_FALSE(isSafeResourceName(bad)) << bad;
    // The explicit length of 10 keeps the null character and what follows it; without it the
    // string would end at "a.txt", which is a good name.
    EXPECT_FALSE(isSafeResourceName(std::string("a.txt\0../x", 10)));
}

// The platform trims a segment's trailing dots and blanks, so these reach the parent folder too.
TEST(ResourceName, SegmentsOfDotsAndBlanksAreRefused)
{
    for (const char* bad :
         {".. /secret.txt", "a/... /b", "a/. ./b", "a/.. ./b", "a\\.. \\b", " ..", ". ", " ", "a/ /b", "a/.. "})
        EXPECT_FALSE(isSafeResourceName(bad)) << '"' << bad << '"';
}

// Device names open a device instead of a file, with any extension and in any folder.
TEST(ResourceName, DeviceNamesAreRefused)
{
    // The part before the first dot counts, less its trailing blanks, so "nul.tar.gz" and "CON
    // .txt" are devices. Windows also takes the superscript digits B9 and B3 as port numbers.
    for (const char* bad : {"CON", "con", "prn.txt", "ui/AUX.bmp", "Nul", "nul.tar.gz", "COM1", "com9.dds", "lpt1",
                            "LPT9.txt", "a/CON /b", "CON .txt", "conin$", "CONOUT$.x", "COM\xB9", "lpt\xB3.txt"})
        EXPECT_FALSE(isSafeResourceName(bad)) << bad;
    for (const char* good : {"console.txt", "icon.bmp", "con_a.txt", "nullable/a", "COM10", "com0.dds", "LPT",
                             "auxiliary", "ui/prn2.txt", "a/conx/b", "COM1x.txt"})
        EXPECT_TRUE(isSafeResourceName(good)) << good;
}

} // namespace
} // namespace Tk3D

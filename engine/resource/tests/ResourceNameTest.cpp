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
    for (const char* good : {"a.txt", "textures/a.dds", "./a.txt", "a..b/c", ".hidden", "shaders/x.fxo"})
        EXPECT_TRUE(isSafeResourceName(good)) << good;
    for (const char* bad : {"", "../secret.txt", "a/../../b", "a\\..\\b", "..", "a/...", "/abs", "\\abs",
                            "C:/windows/win.ini", "c:x", "a.txt:stream", "*.txt", "a?.txt", "a<", "b>", "c\"d"})
        EXPECT_FALSE(isSafeResourceName(bad)) << bad;
    EXPECT_FALSE(isSafeResourceName(std::string("a.txt\0../x", 10)));
}

} // namespace
} // namespace Tk3D

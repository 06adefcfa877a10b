// How the references report resolves the names of a scene's external-reference block against the
// folder's files.
#include "tools/tpker/SceneReferences.h"

#include <gtest/gtest.h>

namespace TPKer {
namespace {

TEST(SceneReferences, NamesResolveWithoutRegardToCaseAndEffectsAlsoInShaders)
{
    const CFileNameSet collected{"Textures\\A.DDS", "Shaders\\water.fx", "fx", "scene.scn"};
    EXPECT_EQ(resolveReference("textures\\a.dds", collected), "Textures\\A.DDS");
    EXPECT_EQ(resolveReference("WATER.FX", collected), "Shaders\\water.fx");
    EXPECT_EQ(resolveReference("fx", collected), "fx");
    EXPECT_EQ(resolveReference("missing.dds", collected), std::nullopt);
    EXPECT_EQ(resolveReference("a.dds", collected), std::nullopt) << "only effects are looked for in Shaders";
    EXPECT_EQ(resolveReference("water.fxx", collected), std::nullopt);
    EXPECT_EQ(resolveReference(".fx", CFileNameSet{"Shaders\\.fx"}), "Shaders\\.fx");
}

} // namespace
} // namespace TPKer

/*
 * Exercises CSkinInfo through its public calls: influences go in bone by bone and are read back
 * both by bone and by vertex. Several tests read, change and read again, so they also cover the
 * rebuilding of the vertex view after a change.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/d3dx_skin/SkinInfo.h"

using namespace Tk3D;

namespace {

using Influences = std::vector<CSkinInfo::CInfluence>;
using Weights = std::vector<CSkinInfo::CBoneWeight>;

// Copies the span into a vector, which can be compared with == and stays valid when `info` changes
// later.
Weights weightsOf(const CSkinInfo& info, uint32_t vertex)
{
    const auto span = info.influencesOf(vertex);
    return Weights(span.begin(), span.end());
}

} // namespace

TEST(SkinInfo, KeepsEachBonesInfluencesAndSeesThemVertexByVertex)
{
    CSkinInfo info(4, 0x002, 3);
    // Bone 2 is set before bone 0, so the ascending order expected on vertex 0 cannot come from
    // the order of the calls.
    info.setBoneInfluence(2, Influences{{0, 0.25f}, {3, 1.0f}});
    info.setBoneInfluence(0, Influences{{0, 0.75f}, {1, 1.0f}});
    EXPECT_EQ(Influences(info.boneInfluence(2).begin(), info.boneInfluence(2).end()),
              (Influences{{0, 0.25f}, {3, 1.0f}}));
    EXPECT_TRUE(info.boneInfluence(1).empty());
    EXPECT_EQ(weightsOf(info, 0), (Weights{{0, 0.75f}, {2, 0.25f}})) << "bones ascending";
    EXPECT_EQ(weightsOf(info, 2), Weights{});

    info.setBoneInfluence(0, Influences{{2, 0.5f}}); // replaces the bone's list
    EXPECT_EQ(weightsOf(info, 0), (Weights{{2, 0.25f}}));
    EXPECT_EQ(weightsOf(info, 2), (Weights{{0, 0.5f}}));
}

TEST(SkinInfo, RefusesBonesAndVerticesOutOfRangeAndChangesNothing)
{
    CSkinInfo info(2, 0x002, 1);
    info.setBoneInfluence(0, Influences{{1, 1.0f}});
    EXPECT_THROW(info.setBoneInfluence(1, Influences{{0, 1.0f}}), std::out_of_range);
    // The first entry is valid and only the second is not: a list stored before it was fully
    // checked would show up in the last expectation.
    EXPECT_THROW(info.setBoneInfluence(0, Influences{{0, 0.5f}, {2, 0.5f}}), std::out_of_range);
    EXPECT_THROW(info.boneInfluence(1), std::out_of_range);
    EXPECT_THROW(info.influencesOf(2), std::out_of_range);
    EXPECT_EQ(weightsOf(info, 1), (Weights{{0, 1.0f}}));
}

TEST(SkinInfo, TheMinimumInfluenceOnlyFiltersTheStrongView)
{
    CSkinInfo info(1, 0x002, 3);
    info.setMinBoneInfluence(0.02f);
    info.setBoneInfluence(0, Influences{{0, 0.01f}});
    // Exactly the minimum, which still counts as strong.
    info.setBoneInfluence(1, Influences{{0, 0.02f}});
    info.setBoneInfluence(2, Influences{{0, 0.97f}});
    EXPECT_EQ(weightsOf(info, 0).size(), 3u);
    EXPECT_EQ(info.strongInfluencesOf(0), (Weights{{1, 0.02f}, {2, 0.97f}}));
}

TEST(SkinInfo, RemapFollowsTheNewVertexOrder)
{
    CSkinInfo info(3, 0x002, 2);
    info.setBoneInfluence(0, Influences{{0, 1.0f}, {1, 0.5f}});
    info.setBoneInfluence(1, Influences{{1, 0.5f}, {2, 1.0f}});
    // New vertices: old 2, old 1, old 1 again, nothing; old 0 is dropped.
    const std::vector<uint32_t> newToOld = {2, 1, 1, 0xFFFFFFFF};
    info.remap(newToOld);
    EXPECT_EQ(info.vertexCount(), 4u);
    EXPECT_EQ(weightsOf(info, 0), (Weights{{1, 1.0f}}));
    EXPECT_EQ(weightsOf(info, 1), (Weights{{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(weightsOf(info, 2), (Weights{{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(weightsOf(info, 3), Weights{});
    // The lists by bone are renumbered too: the entry for old vertex 1 becomes two, for new
    // vertices 1 and 2.
    EXPECT_EQ(Influences(info.boneInfluence(0).begin(), info.boneInfluence(0).end()),
              (Influences{{1, 0.5f}, {2, 0.5f}}));
}

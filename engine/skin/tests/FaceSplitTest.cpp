/*
 * Checks how the faces of a block are divided between the device and the processor, and the
 * per-vertex influences that this division rests on. Each test describes a block in memory, writes
 * it to bytes and reads it back through CReadBlock, then compares the result of splitFaces or
 * faceNeed with numbers worked out by hand. The limits are given as a pair: the matrices blended
 * per vertex, then the palette size, where a palette of 0 means plain blending.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/skin/FaceSplit.h"
#include "engine/skin/tests/SkinBlockWriter.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

using Influences = std::vector<CSkinInfo::CInfluence>;
using U32s = std::vector<uint32_t>;
constexpr uint32_t kNone = kNoAdjacentFace;

// One face over three vertices; vertex v is moved by the bones listed for it, equally.
TestSkinBlock oneFace(const std::vector<std::vector<uint32_t>>& bonesOfVertex, uint32_t boneCount)
{
    // The face names vertices 0, 1 and 2, so the caller has to list three vertices. A vertex with
    // three bones gets a weight of 1/3 from each.
    TestSkinBlock b;
    b.positions.resize(bonesOfVertex.size());
    b.indices = {0, 1, 2};
    b.bones.resize(boneCount);
    for (uint32_t v = 0; v < bonesOfVertex.size(); ++v)
        for (uint32_t bone : bonesOfVertex[v])
            b.bones[bone].influences.push_back({v, 1.0f / float(bonesOfVertex[v].size())});
    return b;
}

// Members are initialised in the order of their declaration, and each is built from the one before
// it, so bytes, block and influences must keep this order.
struct CReadBlock {
    explicit CReadBlock(const TestSkinBlock& b) : bytes(b.build()), block(readSkinMeshBlock(bytes)), influences(block)
    {
    }
    std::vector<uint8_t> bytes;
    CSkinMeshBlock block;
    CVertexInfluences influences;
};

} // namespace

TEST(VertexInfluences, BonesAscendAndALaterEntryReplacesTheWeight)
{
    TestSkinBlock b;
    b.positions.resize(2);
    b.bones.resize(3);
    // Bone 2 is filled in first, yet bone 0 must come first in the result: the order follows the
    // bone number in the block.
    b.bones[2].influences = {{0, 0.25f}};
    b.bones[0].influences = {{0, 0.5f}, {1, 0.1f}, {1, 0.9f}};
    const CReadBlock r(b);
    const auto v0 = r.influences.of(0);
    ASSERT_EQ(v0.size(), 2u);
    EXPECT_EQ(v0[0], (CSkinInfo::CBoneWeight{0, 0.5f}));
    EXPECT_EQ(v0[1], (CSkinInfo::CBoneWeight{2, 0.25f}));
    const auto v1 = r.influences.of(1);
    ASSERT_EQ(v1.size(), 1u);
    EXPECT_EQ(v1[0], (CSkinInfo::CBoneWeight{0, 0.9f}));
}

TEST(FaceSplit, TheNeedOfAFaceDependsOnTheBlending)
{
    // Influences 2, 3 and 1 on five distinct bones.
    const CReadBlock r(oneFace({{0, 1}, {1, 2, 3}, {4}}, 5));
    const uint32_t corners[3] = {0, 1, 2};
    EXPECT_EQ(faceNeed(r.influences, corners, true), 3u) << "indexed: the most of one vertex";
    EXPECT_EQ(faceNeed(r.influences, corners, false), 5u) << "plain: the distinct bones of the face";

    // The block has a single face, so a count of 1 in one group means that the other has none.
    // Here the need of 3 fits 4 matrices, and five bones fit a palette of 8.
    EXPECT_EQ(splitFaces(r.block, r.influences, {4, 8}).hardware.faceCount(), 1u);
    // Without a palette the need is 5, one more than the 4 matrices.
    EXPECT_EQ(splitFaces(r.block, r.influences, {4, 0}).software.faceCount(), 1u);
    EXPECT_EQ(splitFaces(r.block, r.influences, {2, 8}).software.faceCount(), 1u) << "three on one vertex";
    EXPECT_EQ(splitFaces(r.block, r.influences, {4, 6}).hardware.faceCount(), 1u);
}

TEST(FaceSplit, AFaceWhoseBonesDoNotFitThePaletteIsSkinnedOnTheProcessor)
{
    // Three vertices of two bones each: need 2 with indexed blending, but six bones in all.
    const CReadBlock r(oneFace({{0, 1}, {2, 3}, {4, 5}}, 6));
    // Six bones just fill a palette of 6; with 5 the face moves over although its need of 2 is
    // still met.
    EXPECT_EQ(splitFaces(r.block, r.influences, {4, 6}).hardware.faceCount(), 1u);
    EXPECT_EQ(splitFaces(r.block, r.influences, {4, 5}).software.faceCount(), 1u);
}

TEST(FaceSplit, WithSoftwareVertexProcessingEveryWeightedFaceIsSkinnedOnTheProcessor)
{
    const CReadBlock r(twoBoneStrip(0xFFFFFFFF, 0));
    const CFaceSplit split = splitFaces(r.block, r.influences, {0, 0});
    EXPECT_TRUE(split.hardware.empty());
    EXPECT_EQ(split.software.faceCount(), 8u);
    // Four quads have five columns of two vertices, and two faces each.
    EXPECT_EQ(split.software.vertexCount(), 10u);
    // Each pair is a bone's number in the block, then its compact number.
    EXPECT_EQ(split.softwareBones, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}}));
}

TEST(FaceSplit, GroupsNumberTheirOwnFacesAndVerticesAndLoseNeighboursAcrossTheSplit)
{
    // Plain blending of one matrix: quads 0 and 3 (one bone) on the device, quads 1 and 2 (both
    // bones) on the processor.
    const CReadBlock r(twoBoneStrip(0xFFFFFFFF, 0));
    const CFaceSplit split = splitFaces(r.block, r.influences, {1, 0});
    const CSkinFaceGroup& hw = split.hardware;
    const CSkinFaceGroup& sw = split.software;

    EXPECT_EQ(hw.faces, (U32s{0, 1, 6, 7}));
    // Quad 0 has the faces 0, 1, 3 and 0, 3, 2, so vertex 3 is met before vertex 2.
    EXPECT_EQ(hw.vertices, (U32s{0, 1, 3, 2, 6, 7, 9, 8})) << "numbered as the corners meet them";
    EXPECT_EQ(hw.indices, (U32s{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // Face 1 of the block touches faces 0 and 2; face 2 went to the other group, so only the first
    // link stays. Faces 6 and 7 are renumbered 2 and 3, and so are the links between them.
    EXPECT_EQ(hw.adjacency, (U32s{kNone, kNone, 1, 0, kNone, kNone, kNone, kNone, 3, 2, kNone, kNone}));
    EXPECT_EQ(hw.attributeIds, (U32s{0, 0, 0, 0}));
    EXPECT_EQ(hw.influences[0], (Influences{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(hw.influences[1], (Influences{{4, 1}, {5, 1}, {6, 1}, {7, 1}}));

    EXPECT_EQ(sw.faces, (U32s{2, 3, 4, 5}));
    EXPECT_EQ(sw.vertices, (U32s{2, 3, 5, 4, 7, 6})) << "vertices 2 and 3, 6 and 7 are in both groups";
    EXPECT_EQ(sw.adjacency, (U32s{kNone, kNone, 1, 0, 2, kNone, 1, kNone, 3, 2, kNone, kNone}));
    // Influences use the group's numbers: entries 2 and 3 are vertices 5 and 4 of the block, the
    // middle column that both bones move by half.
    EXPECT_EQ(sw.influences[0], (Influences{{0, 1}, {1, 1}, {2, 0.5f}, {3, 0.5f}}));
    EXPECT_EQ(sw.influences[1], (Influences{{2, 0.5f}, {3, 0.5f}, {4, 1}, {5, 1}}));
    EXPECT_EQ(split.softwareBones, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}}));

    const std::vector<uint8_t> bytes = sw.vertexBytes(r.block);
    ASSERT_EQ(bytes.size(), 6u * 28);
    // Vertex 2 of the group is vertex 5 of the block, and its 28 bytes must be copied unchanged.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 2 * 28, r.block.vertices + 5 * 28, 28));
}

TEST(FaceSplit, CompactBoneNumbersFollowTheFirstFaceThatUsesThem)
{
    TestSkinBlock b;
    b.positions.resize(6);
    b.indices = {0, 1, 2, 3, 4, 5};
    b.bones.resize(6);
    b.bones[5].influences = {{0, 1}};
    b.bones[3].influences = {{1, 1}, {4, 1}};
    b.bones[1].influences = {{3, 1}};
    b.bones[0].influences = {{2, 0}}; // a zero weight is still an influence
    const CReadBlock r(b);
    const CFaceSplit split = splitFaces(r.block, r.influences, {0, 0});
    // Face 0 meets bones 0, 3, 5 (ascending), face 1 bones 1, 3.
    EXPECT_EQ(split.softwareBones, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 3}, {3, 1}, {5, 2}}));
}

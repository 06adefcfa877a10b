/*
 * Builds skin blocks in memory and checks what readSkinMeshBlock makes of them, including that the
 * vertices are pointed to and not copied.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/skin/SkinMeshFormat.h"
#include "engine/skin/tests/SkinBlockWriter.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

TEST(SkinMeshFormat, ReadsTheStripInPlace)
{
    const TestSkinBlock strip = twoBoneStrip(0xFF00FF00, 6);
    std::vector<uint8_t> bytes = strip.build();
    // Appended before reading, because growing the vector later could move its storage and leave
    // block.vertices dangling.
    bytes.insert(bytes.end(), {1, 2, 3}); // bytes after the last bone are not read
    const CSkinMeshBlock block = readSkinMeshBlock(bytes);
    EXPECT_EQ(block.fvf, kStripFvf);
    // Position 12 bytes, normal 12 and colour 4.
    EXPECT_EQ(block.vertexSize, 28u);
    EXPECT_EQ(block.vertexCount, 10u);
    EXPECT_EQ(block.faceCount, 8u);
    EXPECT_EQ(block.vertices, bytes.data() + 12);
    EXPECT_EQ(block.index(5), 2u);
    EXPECT_EQ(block.attributeId(7), 0u);
    EXPECT_EQ(block.adjacent(0), kNoAdjacentFace);
    // Three entries per face, one per edge: entry 2 belongs to face 0, entry 4 to face 1.
    EXPECT_EQ(block.adjacent(2), 1u);
    EXPECT_EQ(block.adjacent(4), 2u);
    ASSERT_EQ(block.boneCount(), 2u);
    EXPECT_FLOAT_EQ(block.bones[1].bind._41, 0.0f);
    EXPECT_FLOAT_EQ(block.bones[0].bind._41, -2.0f);
    EXPECT_FLOAT_EQ(block.bones[0].bind._43, 6.0f);
    ASSERT_EQ(block.bones[1].influenceCount, 6u);
    EXPECT_EQ(block.bones[1].vertex(0), 4u);
    // Vertex 4 lies on the joint, so this bone holds only half of it.
    EXPECT_FLOAT_EQ(block.bones[1].weight(0), 0.5f);
    EXPECT_FLOAT_EQ(block.bones[1].weight(5), 1.0f);
}

TEST(SkinMeshFormat, AnEmptyMeshIsABlock)
{
    TestSkinBlock empty;
    const std::vector<uint8_t> bytes = empty.build();
    const CSkinMeshBlock block = readSkinMeshBlock(bytes);
    EXPECT_EQ(block.vertexCount, 0u);
    EXPECT_EQ(block.faceCount, 0u);
    EXPECT_EQ(block.boneCount(), 0u);
    EXPECT_EQ(block.vertexSize, 12u);
}

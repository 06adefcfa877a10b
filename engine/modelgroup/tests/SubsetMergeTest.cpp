/*
 * Checks the steps that merge a subset mesh into a larger one: placing its vertices, renumbering
 * its triangles and extending the attribute table. The mesh comes from one hand-packed triangle,
 * written without tables and read back in subset scope. Its values are picked so that a field that
 * is copied, rescaled or skipped can be told apart in the output.
 */
#include "engine/modelgroup/SubsetMerge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/modelgroup/FvfLayout.h"
#include "engine/modelgroup/tests/BlockBuilder.h"

namespace Tk3D {
namespace {

// One triangle of subset vertices (FVF 0x252): positions, +z normals, colours and texture pairs.
Testing::TestBlock subsetTriangle(uint32_t attributeId)
{
    Testing::TestBlock b;
    b.withTables = false;
    Testing::TestMesh m;
    m.fvf = kSubsetFVF;
    for (int v = 0; v < 3; ++v) {
        // The normal has length 2, so a missing normalisation shows. The 0 after it only holds the
        // colour's place, and the two 9s must not reach the output.
        const float f[11] = {float(v == 1), float(v == 2), 0, 0, 0, 2, 0, 0.25f * v, 0.5f, 9, 9};
        uint8_t bytes[44];
        std::memcpy(bytes, f, 44);
        // The low byte carries the vertex number, so the output shows which vertex a colour came
        // from.
        const uint32_t colour = 0xFF000000u | uint32_t(v);
        std::memcpy(bytes + 24, &colour, 4);
        m.vertexBytes.insert(m.vertexBytes.end(), bytes, bytes + 44);
    }
    m.indices = {0, 1, 2};
    m.attributeIds = {attributeId};
    b.meshes = {m};
    return b;
}

CModelGroupBlock readSubset(const std::vector<uint8_t>& bytes)
{
    return readModelGroupBlock(bytes.data(), bytes.size(), BlockScope::SubsetOnly);
}

TEST(SubsetMerge, VerticesArePlacedWithUnitNormals)
{
    const auto bytes = subsetTriangle(0).build();
    const CModelGroupBlock block = readSubset(bytes);
    const CMatrix placement = CMatrix::scaling(2, 2, -3) * CMatrix::translation(10, 0, 0);
    // Starts zeroed, so a 0 in the second texture pair means that nothing was written there; the
    // source holds 9.
    std::vector<uint8_t> out(3 * 44);
    writeSubsetVertices(block.meshes[0], placement, out.data());
    float f[11];
    // Skips one vertex of 44 bytes to look at vertex 1, the one with x = 1.
    std::memcpy(f, out.data() + 44, 44);
    EXPECT_FLOAT_EQ(f[0], 12);    // x 1 scaled by 2, moved by 10
    EXPECT_FLOAT_EQ(f[5], -1);    // the normal flips with the mirrored z and has length 1
    EXPECT_FLOAT_EQ(f[7], 0.25f); // first texture pair copied
    EXPECT_FLOAT_EQ(f[9], 0);     // second pair not written
    uint32_t colour;
    std::memcpy(&colour, out.data() + 44 + 24, 4);
    EXPECT_EQ(colour, 0xFF000001u);
}

TEST(SubsetMerge, MirroredPlacementsReverseTheWinding)
{
    const auto bytes = subsetTriangle(5).build();
    const CModelGroupBlock block = readSubset(bytes);
    const std::vector<uint32_t> map{4, 6};
    uint16_t indices[3];
    uint32_t id = 0;
    writeSubsetTriangles(block.meshes[0], 1.0f, 100, map, indices, &id);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 3), (std::vector<uint16_t>{100, 101, 102}));
    EXPECT_EQ(id, 6u); // 5 modulo 2 = 1
    // A negative factor swaps the first and last index of the triangle. Without that, a mirrored
    // mesh would face the wrong way. The base of 100 is added in both cases.
    writeSubsetTriangles(block.meshes[0], -8.0f, 100, map, indices, &id);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 3), (std::vector<uint16_t>{102, 101, 100}));
}

TEST(SubsetMerge, MaterialMapGrowsTheAttributeTableOnce)
{
    std::vector<CAttributeRecord> attributes;
    // The largest entry, 3, sets the size to 4, and the unnamed places 0 and 2 are filled as well,
    // each record's id being its position.
    growAttributesFor({3, 1}, attributes);
    ASSERT_EQ(attributes.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(attributes[k].id, k);
        EXPECT_EQ(attributes[k].material, int32_t(k));
        EXPECT_EQ(attributes[k].mesh, 0);
        EXPECT_EQ(attributes[k].lightmap, -1);
    }
    // Marks an existing record, to show that growing to 6 for entry 5 appends and leaves earlier
    // records alone.
    attributes[1].material = 42;
    growAttributesFor({1, 5}, attributes);
    ASSERT_EQ(attributes.size(), 6u);
    EXPECT_EQ(attributes[1].material, 42);
    EXPECT_EQ(attributes[5].material, 5);
}

TEST(SubsetMerge, SubsetVertexPrefix)
{
    EXPECT_TRUE(hasSubsetVertexPrefix(0x252));
    // More may follow the prefix: only the start of the vertex has to match.
    EXPECT_TRUE(hasSubsetVertexPrefix(0x352));
    EXPECT_FALSE(hasSubsetVertexPrefix(0x152 | 0x080)); // specular shifts the texture pair
    EXPECT_FALSE(hasSubsetVertexPrefix(0x042));
    EXPECT_EQ(fvfVertexSize(kSubsetFVF), kSubsetVertexSize);
}

} // namespace
} // namespace Tk3D

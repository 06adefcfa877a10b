// Builds model-group data blocks for tests: meshes, a sorted block with its sort tree, a solid
// tree, attributes and lightmaps, laid out with the block's padding rules.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D::Testing {

struct TestMesh {
    uint32_t fvf = 0x002; // position only, unless vertexBytes is given
    std::vector<CVector3f> positions;
    std::vector<uint8_t> vertexBytes; // raw vertices; overrides positions
    std::vector<uint16_t> indices;
    std::vector<uint32_t> attributeIds; // one per triangle
    // Counts to write instead of the real ones (for malformed blocks); -1 keeps the real count.
    int64_t vertexCountOverride = -1;
    int64_t triangleCountOverride = -1;
};

struct TestSortNode {
    int32_t front = -1, back = -1;
    float a = 0, b = 0, c = 0, d = 0;
    std::vector<uint16_t> listA, listB;
};

struct TestSolidNode {
    int32_t front = -1, back = -1;
    float nx = 0, ny = 0, nz = 0, d = 0;
    uint32_t leaf = 0;
};

struct TestAttribute {
    int32_t mesh = 0, material = 0, lightmap = -1;
};

struct TestLightmap {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

struct TestBlock {
    uint32_t version = 12;
    std::vector<TestMesh> meshes;
    int64_t meshCountOverride = -1;
    TestMesh sorted;
    std::vector<TestSortNode> sortNodes;
    std::vector<TestSolidNode> solidNodes;
    std::vector<TestAttribute> attributes;
    std::vector<TestLightmap> lightmaps;
    int64_t sortNodeCountOverride = -1;
    int64_t solidNodeCountOverride = -1;
    int64_t attributeCountOverride = -1;
    int64_t lightmapCountOverride = -1;
    bool withTables = true; // false: stop after the solid tree, as a subset block

    std::vector<uint8_t> build() const;
};

// One triangle per call of the box faces helper: a closed box from lo to hi as 12 triangles
// with the given attribute id, appended to `mesh`.
void appendBox(TestMesh& mesh, const CVector3f& lo, const CVector3f& hi, uint32_t attributeId);

// A solid tree of one convex cell: the six planes of the box lo..hi, solid inside (leaf 1).
std::vector<TestSolidNode> boxSolidTree(const CVector3f& lo, const CVector3f& hi);

} // namespace Tk3D::Testing

// Writes skinned-mesh data blocks for tests, benchmarks and fuzz seeds, and builds the two-bone
// strip that the skinning tests bend.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D::Testing {

struct TestSkinBone {
    CMatrix bind;
    std::vector<std::pair<uint32_t, float>> influences; // vertex, weight
    int64_t countOverride = -1;                         // the count to write instead of the real one
};

struct TestSkinBlock {
    uint32_t fvf = 0x002;             // position only, unless vertexBytes is given
    std::vector<CVector3f> positions; // written when vertexBytes is empty
    std::vector<uint8_t> vertexBytes;
    std::vector<uint16_t> indices;      // three per face
    std::vector<uint32_t> attributeIds; // one per face; empty: all 0
    std::vector<uint32_t> adjacency;    // three per face; empty: no neighbours
    std::vector<TestSkinBone> bones;
    // Counts to write instead of the real ones (malformed blocks); -1 keeps the real count.
    int64_t vertexCountOverride = -1;
    int64_t faceCountOverride = -1;
    int64_t boneCountOverride = -1;

    uint32_t faceCount() const { return uint32_t(indices.size() / 3); }
    uint32_t vertexCount() const;
    std::vector<uint8_t> build() const;
};

// A strip of `quads` quads along x in the plane z = `z`: vertices 2i (y -0.5) and 2i + 1 (y 0.5) at
// x = i - quads / 2, two faces per quad with their adjacency, every vertex of the colour `argb`
// with the normal (0, 0, -1) (format position, normal, diffuse). Bone 0 ("root") is bound at the
// left end, bone 1 ("tip") at the middle: columns left of the middle follow the root, the middle
// column both by half, the columns right of it the tip.
TestSkinBlock twoBoneStrip(uint32_t argb, float z, uint32_t quads = 4);
// The format of the strip's vertices.
constexpr uint32_t kStripFvf = 0x052;

} // namespace Tk3D::Testing

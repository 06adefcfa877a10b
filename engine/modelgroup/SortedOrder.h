// Back-to-front order of the sorted (transparent) triangles for an eye point, walked through the
// block's sort tree, and the runs of equal attribute ids in which the result is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/modelgroup/ModelGroupFormat.h"

namespace Tk3D {

// Writes the sorted triangles farthest first: three indices each to `indices` and the attribute
// id to `attributeIds`. Both must hold block.sorted.triangleCount triangles, which reading the
// block made sure bounds the output. Returns the number of triangles written.
uint32_t emitSortedTriangles(const CModelGroupBlock& block, const CVector3f& eye, uint16_t* indices,
                             uint32_t* attributeIds);

struct CSortedRun {
    uint32_t attributeId;
    uint32_t first; // first triangle of the run
    uint32_t count;
};

// Consecutive triangles with the same attribute id, in order.
std::vector<CSortedRun> sortedRuns(const uint32_t* attributeIds, uint32_t count);

} // namespace Tk3D

// Reads arbitrary bytes as a model-group data block and, when they read, sorts the sorted block
// and queries the solid tree with them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/modelgroup/ModelGroupFormat.h"
#include "engine/modelgroup/SolidTree.h"
#include "engine/modelgroup/SortedOrder.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const BlockScope scope = size % 2 ? BlockScope::SubsetOnly : BlockScope::Whole;
    CModelGroupBlock block;
    try {
        block = readModelGroupBlock(data, size, scope);
    } catch (const CModelGroupFormatError&) {
        return 0;
    }
    std::vector<uint16_t> indices(3 * size_t(block.sorted.triangleCount));
    std::vector<uint32_t> ids(block.sorted.triangleCount);
    for (const CVector3f& eye : {CVector3f{0, 0, 0}, CVector3f{10, -3, 7}}) {
        const uint32_t n = emitSortedTriangles(block, eye, indices.data(), ids.data());
        sortedRuns(ids.data(), n);
    }
    bool hit = false;
    CVector3f at;
    solidValueAt(block.solidNodes, {0.5f, 0.5f, 0.5f});
    intersectSolidSegment(block.solidNodes, {-5, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, &hit, &at);
    return 0;
}

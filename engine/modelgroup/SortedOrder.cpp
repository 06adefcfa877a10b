/*
 * Puts the sorted triangles in back-to-front order for one eye position and groups them into runs
 * of equal attribute id. emitSortedTriangles walks the sort tree and fills the caller's arrays,
 * which need room for sorted.triangleCount triangles; its id array and returned count are what
 * sortedRuns takes.
 */
#include "engine/modelgroup/SortedOrder.h"

namespace Tk3D {
namespace {

// An entry of the explicit stack that replaces recursion; a null node marks a list to emit.
struct CWalkStep {
    const CSortNodeRecord* node; // visit this node ...
    const uint8_t* list;         // ... or emit this list
    uint32_t count;
};

} // namespace

uint32_t emitSortedTriangles(const CModelGroupBlock& block, const CVector3f& eye, uint16_t* indices,
                             uint32_t* attributeIds)
{
    if (block.sortNodes.empty() || !block.hasSorted())
        return 0;
    const CMeshBlock& sorted = block.sorted;
    const auto child = [&](int32_t i) { return i == kNoChild ? nullptr : &block.sortNodes[size_t(i)]; };

    uint32_t emitted = 0;
    std::vector<CWalkStep> steps{{&block.sortNodes[0], nullptr, 0}};
    while (!steps.empty()) {
        const CWalkStep step = steps.back();
        steps.pop_back();
        if (!step.node) {
            // The limit on emitted keeps the writes within the caller's arrays.
            for (uint32_t k = 0; k < step.count && emitted < sorted.triangleCount; ++k) {
                const uint16_t t = loadLittle<uint16_t>(step.list, k);
                for (int corner = 0; corner < 3; ++corner)
                    indices[3 * emitted + corner] = sorted.index(3 * size_t(t) + corner);
                attributeIds[emitted++] = sorted.attributeId(t);
            }
            continue;
        }
        const CSortNodeRecord& n = *step.node;
        // The sign picks the eye's side of the plane, and with it both the near child and the
        // list: A when s is above 0, otherwise B.
        const float s = n.a * eye.x + n.b * eye.y + n.c * eye.z + n.d;
        // Pushed in reverse: the far side first, then this node's list, then the near side.
        const CSortNodeRecord* nearSide = child(s > 0 ? n.front : n.back);
        const CSortNodeRecord* farSide = child(s > 0 ? n.back : n.front);
        if (nearSide)
            steps.push_back({nearSide, nullptr, 0});
        steps.push_back({nullptr, s > 0 ? n.listA : n.listB, s > 0 ? n.countA : n.countB});
        if (farSide)
            steps.push_back({farSide, nullptr, 0});
    }
    return emitted;
}

// Only neighbours are joined, as merging further would break the depth order: ids 5, 5, 2, 5 give
// the runs (5, 0, 2), (2, 2, 1) and (5, 3, 1) as id, first triangle and count.
std::vector<CSortedRun> sortedRuns(const uint32_t* attributeIds, uint32_t count)
{
    std::vector<CSortedRun> runs;
    for (uint32_t t = 0; t < count; ++t) {
        if (!runs.empty() && runs.back().attributeId == attributeIds[t])
            ++runs.back().count;
        else
            runs.push_back({attributeIds[t], t, 1});
    }
    return runs;
}

} // namespace Tk3D

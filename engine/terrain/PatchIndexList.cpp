/*
 * Cuts the patch's triangle in half again and again until the hypotenuse spans no more than one
 * grid step on either axis. Eight rounds of halving give the 256 triangles.
 */
#include "engine/terrain/PatchIndexList.h"

#include <cstdlib>
#include <stdexcept>

namespace Tk3D::Terrain {

namespace {

struct CGridPoint {
    int x, y;
};

void appendHalvings(std::vector<int32_t>& out, CGridPoint p0, CGridPoint p1, CGridPoint apex)
{
    if (std::abs(p0.x - p1.x) > 1 || std::abs(p0.y - p1.y) > 1) {
        // The midpoint becomes the right-angle corner of both halves, and the argument order below
        // keeps their winding. (0, 16) to (16, 0) splits at (8, 8); the spans stay even until the
        // last round, so the division is exact.
        const CGridPoint m{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
        appendHalvings(out, apex, p0, m);
        appendHalvings(out, p1, apex, m);
        return;
    }
    out.push_back(patchPointNumber(apex.x, apex.y));
    out.push_back(patchPointNumber(p0.x, p0.y));
    out.push_back(patchPointNumber(p1.x, p1.y));
}

} // namespace

std::vector<int32_t> buildPatchIndexList()
{
    std::vector<int32_t> list;
    list.reserve(kPatchIndices);
    appendHalvings(list, {0, 16}, {16, 0}, {0, 0});
    if (list.size() != size_t(kPatchIndices))
        throw std::logic_error("patch index list of the wrong size");
    return list;
}

} // namespace Tk3D::Terrain

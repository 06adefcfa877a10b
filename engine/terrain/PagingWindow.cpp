#include "engine/terrain/PagingWindow.h"

#include <algorithm>
#include <cmath>

namespace Tk3D::Terrain {

CPagingWindow pagingWindowFor(const CRootCell& cell, const CSampleRect& rect)
{
    // Cell size in samples, from this frame's cell: the root cells follow the camera's far plane.
    const double s = std::ldexp(1.0, cell.e - 8);
    auto blockOf = [](double samples) { return int32_t(std::clamp(std::floor(samples / kBlockSamples), -1e9, 1e9)); };
    CPagingWindow w;
    w.xLo = blockOf(double(cell.cx) * s - rect.x0) - 1;
    w.xHi = blockOf(double(cell.cx + 2) * s - rect.x0) + 1;
    w.zLo = blockOf(rect.y1 - double(cell.cz + 2) * s) - 1;
    w.zHi = blockOf(rect.y1 - double(cell.cz) * s) + 1;
    w.xLo = std::max(w.xLo, 0);
    w.zLo = std::max(w.zLo, 0);
    w.xHi = std::min(w.xHi, blockColumns(rect) - 1);
    w.zHi = std::min(w.zHi, blockRows(rect) - 1);
    return w;
}

} // namespace Tk3D::Terrain

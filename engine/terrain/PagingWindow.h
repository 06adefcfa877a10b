// The window of blocks whose pages the paging worker touches: the blocks under the 2 x 2 root
// cells around the camera plus one block of margin on each side, clamped to the terrain's blocks.
#pragma once

#include <cstdint>

#include "engine/terrain/Bintree.h"
#include "engine/terrain/TerrainTables.h"

namespace Tk3D::Terrain {

struct CPagingWindow {
    int32_t xLo = 0, zLo = 0;   // first block column and row
    int32_t xHi = -1, zHi = -1; // last ones (inclusive)

    bool isEmpty() const { return xLo > xHi || zLo > zHi; }
    bool operator==(const CPagingWindow&) const = default;
};

CPagingWindow pagingWindowFor(const CRootCell& cell, const CSampleRect& rect);

} // namespace Tk3D::Terrain

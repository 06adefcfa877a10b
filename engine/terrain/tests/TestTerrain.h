// In-memory terrains for the tests: blocks of heights and surface codes made by a formula and
// installed as the current terrain's tables.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/terrain/TerrainTables.h"

namespace Tk3D::Terrain::Testing {

struct CMemoryTerrain {
    CSampleRect rect;
    std::vector<std::vector<uint16_t>> heights; // row-major blocks, empty = missing
    std::vector<std::vector<uint8_t>> surfaces;
    std::vector<CSurfaceTypeInfo> types;

    // Paged blocks covering `rect`, each sample from the formulas (global sample column, row).
    static CMemoryTerrain paged(const CSampleRect& rect, const std::function<uint16_t(int, int)>& height,
                                const std::function<uint8_t(int, int)>& code)
    {
        CMemoryTerrain t;
        t.rect = rect;
        const int nx = blockColumns(rect), ny = blockRows(rect);
        for (int by = 0; by < ny; ++by)
            for (int bx = 0; bx < nx; ++bx) {
                std::vector<uint16_t> h(size_t(kBlockSamples) * kBlockSamples);
                std::vector<uint8_t> s(h.size());
                for (int r = 0; r < kBlockSamples; ++r)
                    for (int c = 0; c < kBlockSamples; ++c) {
                        const int column = rect.x0 + bx * kBlockSamples + c;
                        const int row = rect.y1 - (by * kBlockSamples + r);
                        h[size_t(r * kBlockSamples + c)] = height(column, row);
                        s[size_t(r * kBlockSamples + c)] = code(column, row);
                    }
                t.heights.push_back(std::move(h));
                t.surfaces.push_back(std::move(s));
            }
        return t;
    }

    void makeCurrent(const void* owner = nullptr, bool paged = true) const
    {
        std::vector<const void*> h, s;
        for (const auto& b : heights)
            h.push_back(b.empty() ? nullptr : b.data());
        for (const auto& b : surfaces)
            s.push_back(b.empty() ? nullptr : b.data());
        makeTablesCurrent(owner ? owner : this, rect, paged, h, s, types);
    }
};

} // namespace Tk3D::Terrain::Testing

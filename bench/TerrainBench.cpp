// The terrain's per-frame work over a 4 x 4 block terrain held in memory: tessellation with patch
// building along a camera path, with the paging window's updates; the first frame of a view; one
// patch.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/terrain/PagingWindow.h"
#include "engine/terrain/PagingWorker.h"
#include "engine/terrain/PatchIndexList.h"
#include "engine/terrain/TerrainLod.h"
#include "engine/terrain/tests/TestTerrain.h"

using namespace Tk3D;
using namespace Tk3D::Terrain;

namespace {

const Testing::CMemoryTerrain& fourByFour()
{
    static const Testing::CMemoryTerrain terrain = [] {
        // Heights stay between 5000 and 55000, within 16 bits. Surface types change every 300
        // cells in a diagonal pattern: column 650, row 310 gives (2 + 1) % 3 = 0.
        auto t = Testing::CMemoryTerrain::paged(
            {0, 0, 2048, 2048},
            [](int c, int r) { return uint16_t(30000 + 25000 * std::sin(c / 40.0) * std::cos(r / 55.0)); },
            [](int c, int r) { return uint8_t((c / 300 + r / 300) % 3); });
        // The ids 0 to 2 match the values the surface function above can return.
        t.types = {{0, false, 0xFF2E8B57}, {1, false, 0xFFD2B48C}, {2, false, 0xFF808080}};
        return t;
    }();
    return terrain;
}

// A camera flying a circle over the terrain, 3000 units up, one step per frame.
CVector3f cameraAt(int64_t frame)
{
    // A full circle takes about 3142 frames. With 256 units to a cell, the path runs between cells
    // 324 and 1724 on both axes, so it never leaves the 2048 cells of terrain.
    const double angle = double(frame) * 0.002;
    return {float((1024 + 700 * std::cos(angle)) * 256), 3000.0f, float((1024 + 700 * std::sin(angle)) * 256)};
}

// The patch cache and the paging record live across all frames, so this measures a moving camera
// that reuses earlier work, unlike BM_TerrainFirstFrame.
void BM_TerrainFrameAlongPath(benchmark::State& state)
{
    // Has to come before the loop, which reads the current terrain through terrainTables().
    fourByFour().makeCurrent();
    const float farPlane = float(state.range(0));
    CTerrainLod lod;
    CPagingRecord paging;
    int64_t frame = 0;
    int64_t built = 0, restarts = 0;
    for (auto _ : state) {
        const CVector3f camera = cameraAt(frame++);
        const CRootCell cell = rootCellFor(camera, farPlane);
        const CTerrainTables& tables = terrainTables();
        restarts += paging.update(pagingWindowFor(cell, tables.rect), tables.heightBlocks, tables.surfaceBlocks);
        lod.tessellate(cell, camera);
        lod.evict();
        built += lod.builtLastFrame();
        benchmark::DoNotOptimize(lod.shown().data());
    }
    // Stopped before the tables are cleared below, because update() was handed their height and
    // surface blocks.
    paging.stop();
    // An average over the frames, while "shown" is the last frame's number and "worker_restarts"
    // the sum of the whole run.
    state.counters["patches_built_per_frame"] = benchmark::Counter(double(built) / double(frame));
    state.counters["shown"] = double(lod.shown().size());
    state.counters["worker_restarts"] = double(restarts);
    clearCurrentTables();
}
BENCHMARK(BM_TerrainFrameAlongPath)->Arg(20000)->Arg(150000)->Unit(benchmark::kMicrosecond);

void BM_TerrainFirstFrame(benchmark::State& state)
{
    fourByFour().makeCurrent();
    const CVector3f camera = cameraAt(0);
    size_t patches = 0;
    for (auto _ : state) {
        // A new object in every iteration, so no patch is left over from the one before; creating
        // and destroying it is part of the time.
        CTerrainLod lod;
        lod.tessellate(rootCellFor(camera, 150000), camera);
        patches = lod.cache().size();
    }
    state.counters["patches"] = double(patches);
    clearCurrentTables();
}
BENCHMARK(BM_TerrainFirstFrame)->Unit(benchmark::kMillisecond);

void BM_TerrainPatchBuild(benchmark::State& state)
{
    fourByFour().makeCurrent();
    const std::vector<int32_t> list = buildPatchIndexList();
    CPatchGeometry g;
    for (auto _ : state) {
        // The corners form a right-angled triangle with legs of 4096 units (16 cells), the right
        // angle at the third corner.
        buildPatchGeometry(list, 24, {76800, 0, 80896}, {80896, 0, 76800}, {76800, 0, 76800}, g);
        benchmark::DoNotOptimize(g.vertices.data());
    }
    clearCurrentTables();
}
BENCHMARK(BM_TerrainPatchBuild)->Unit(benchmark::kMicrosecond);

} // namespace

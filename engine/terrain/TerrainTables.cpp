/*
 * Answers height and surface questions about the current terrain from one module-wide set of
 * tables. makeTablesCurrent installs the rectangle, block pointers and code table, and must run
 * before lookups can find data. Sample lookups go through locateSample, which turns a column and
 * row into a block and an index; what it cannot place reads as value 0. Points in units either
 * round to the nearest sample or, in queryPoint, get the plane of their grid triangle.
 */
#include "engine/terrain/TerrainTables.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Tk3D::Terrain {

int blockColumns(const CSampleRect& rect)
{
    // Subtracting 1 first makes 512 samples need one block and 513 two. The guard matters because
    // -1 / 512 truncates to 0, which would give an empty rectangle one block.
    return rect.x1 > rect.x0 ? (rect.x1 - rect.x0 - 1) / kBlockSamples + 1 : 0;
}

int blockRows(const CSampleRect& rect)
{
    return rect.y1 > rect.y0 ? (rect.y1 - rect.y0 - 1) / kBlockSamples + 1 : 0;
}

std::array<int, 256> buildCodeTable(const std::vector<CSurfaceTypeInfo>& types)
{
    std::array<int, 256> table;
    table.fill(-1);
    for (size_t i = 0; i < types.size(); ++i)
        table[size_t(types[i].code & 0xFF)] = int(i);
    // Code 0 is settled before the upward fill, so each code finds a finished entry below it. With
    // types of codes 3 and 7, codes 0 to 6 map to index 0 and 7 to 255 to index 1. If two types
    // share a code, the later one wins.
    if (table[0] < 0)
        table[0] = 0;
    for (size_t code = 1; code < table.size(); ++code)
        if (table[code] < 0)
            table[code] = table[code - 1];
    return table;
}

CTerrainTables& terrainTables()
{
    static CTerrainTables tables;
    return tables;
}

void makeTablesCurrent(const void* owner, const CSampleRect& rect, bool paged, const std::vector<const void*>& heights,
                       const std::vector<const void*>& surfaces, const std::vector<CSurfaceTypeInfo>& types)
{
    CTerrainTables& t = terrainTables();
    t.owner = owner;
    t.rect = rect;
    t.paged = paged;
    t.surfaceTypes = types;
    t.codeTable = buildCodeTable(types);
    // Emptied first because a smaller terrain would otherwise leave the former one's pointers in
    // the entries it does not fill.
    t.heightBlocks.fill(nullptr);
    t.surfaceBlocks.fill(nullptr);
    if (!paged) {
        t.heightBlocks[0] = heights.empty() ? nullptr : heights[0];
        t.surfaceBlocks[0] = surfaces.empty() ? nullptr : surfaces[0];
        return;
    }
    const int nx = blockColumns(rect), ny = blockRows(rect);
    if (nx > kMaxBlocks || ny > kMaxBlocks)
        throw std::length_error("terrain of more than 32 blocks in a direction");
    for (int row = 0; row < ny; ++row)
        for (int column = 0; column < nx; ++column) {
            // The lists are packed by nx, the table has a fixed stride of 32: with nx = 3, row 2,
            // column 1 moves from 7 to 65. Lists that are too short leave null entries.
            const size_t from = size_t(row * nx + column);
            const size_t to = (size_t(row) << kBlockRowShift) + size_t(column);
            t.heightBlocks[to] = from < heights.size() ? heights[from] : nullptr;
            t.surfaceBlocks[to] = from < surfaces.size() ? surfaces[from] : nullptr;
        }
}

void clearCurrentTables()
{
    // The rectangle and code table stay, but with null blocks heights read 0 and surfaces give the
    // index of code 0.
    CTerrainTables& t = terrainTables();
    t.owner = nullptr;
    t.heightBlocks.fill(nullptr);
    t.surfaceBlocks.fill(nullptr);
}

float heightOfSample(uint16_t sample)
{
    // Steps between neighbouring values grow with height: 0 gives 0, 7680 about 1.72 and 65535
    // about 5,080.
    return std::exp(float(sample) / 7680.0f) - 1.0f;
}

namespace {

// The block's data and the sample's index within it, or null outside or for a missing block.
const void* locateSample(const BlockTable& blocks, int column, int row, size_t& index)
{
    const CTerrainTables& t = terrainTables();
    const CSampleRect& r = t.rect;
    if (column >= r.x1 || row <= r.y0 || column < r.x0 || row > r.y1)
        return nullptr;
    // The range check above keeps both offsets from going negative. For c = 600 and rr = 1030 in
    // paged mode, the block is column 1, row 2 (entry 65), and the index is 6 * 512 + 88 = 3160.
    const int c = column - r.x0, rr = r.y1 - row;
    if (!t.paged) {
        index = size_t(c) + size_t(r.x1 - r.x0) * size_t(rr);
        return blocks[0];
    }
    const int blockRow = rr >> kBlockShift, blockColumn = c >> kBlockShift;
    if (blockRow >= kMaxBlocks || blockColumn >= kMaxBlocks)
        return nullptr;
    index = size_t(c & (kBlockSamples - 1)) | (size_t(rr & (kBlockSamples - 1)) << kBlockShift);
    return blocks[(size_t(blockRow) << kBlockRowShift) + size_t(blockColumn)];
}

int roundToSample(float units)
{
    return int(std::lround(units / kUnitsPerSample));
}

} // namespace

float sampleHeight(int column, int row)
{
    size_t index = 0;
    const void* block = locateSample(terrainTables().heightBlocks, column, row, index);
    if (!block)
        return 0.0f;
    uint16_t s;
    // Copied as bytes, so the mapped block needs no 16-bit alignment.
    std::memcpy(&s, static_cast<const uint8_t*>(block) + index * 2, 2);
    return heightOfSample(s);
}

int sampleSurface(int column, int row)
{
    const CTerrainTables& t = terrainTables();
    size_t index = 0;
    const void* block = locateSample(t.surfaceBlocks, column, row, index);
    const uint8_t code = block ? static_cast<const uint8_t*>(block)[index] : 0;
    // With no surface types this is still 0, so callers must check it against the type count, as
    // queryPoint does.
    return t.codeTable[code];
}

float heightAt(float x, float z)
{
    return sampleHeight(roundToSample(x), roundToSample(z));
}

int surfaceAt(float x, float z)
{
    return sampleSurface(roundToSample(x), roundToSample(z));
}

CPointQuery queryPoint(float x, float z)
{
    // Floor, not truncation, keeps u and v from going negative left of or below zero. For (300,
    // 100) the cell is (1, 0), an odd sum, and u + v = 0.56, so the corners are (1, 0), (2, 0) and
    // (1, 1).
    const int cx = int(std::floor(x / kUnitsPerSample)), cz = int(std::floor(z / kUnitsPerSample));
    const float u = x / kUnitsPerSample - float(cx), v = z / kUnitsPerSample - float(cz);
    // Corners as (column offset, row offset).
    int corners[3][2];
    if (((cx + cz) & 1) == 0) {
        if (u >= v)
            corners[0][0] = 0, corners[0][1] = 0, corners[1][0] = 1, corners[1][1] = 0, corners[2][0] = 1,
            corners[2][1] = 1;
        else
            corners[0][0] = 0, corners[0][1] = 0, corners[1][0] = 1, corners[1][1] = 1, corners[2][0] = 0,
            corners[2][1] = 1;
    } else {
        if (u + v <= 1.0f)
            corners[0][0] = 0, corners[0][1] = 0, corners[1][0] = 1, corners[1][1] = 0, corners[2][0] = 0,
            corners[2][1] = 1;
        else
            corners[0][0] = 1, corners[0][1] = 0, corners[1][0] = 1, corners[1][1] = 1, corners[2][0] = 0,
            corners[2][1] = 1;
    }
    double p[3][3];
    for (int i = 0; i < 3; ++i) {
        const int col = cx + corners[i][0], row = cz + corners[i][1];
        p[i][0] = double(col) * kUnitsPerSample;
        // Corners outside the rectangle or in a missing block count as height 0, so triangles at
        // the border slope to it.
        p[i][1] = sampleHeight(col, row);
        p[i][2] = double(row) * kUnitsPerSample;
    }
    const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // Each corner order above gives n[1] = -65536 whatever the heights, so the flip makes the
    // normal point up and the later division by n[1] never meets zero.
    if (n[1] < 0)
        n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n)
        c /= len;
    const double d = -(n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2]);

    CPointQuery q;
    q.plane[0] = float(n[0]), q.plane[1] = float(n[1]), q.plane[2] = float(n[2]), q.plane[3] = float(d);
    q.height = float(-(n[0] * x + n[2] * z + d) / n[1]);
    const CTerrainTables& t = terrainTables();
    const int type = surfaceAt(x, z);
    if (type >= 0 && size_t(type) < t.surfaceTypes.size()) {
        q.flag = t.surfaceTypes[size_t(type)].namedByFile;
        q.code = t.surfaceTypes[size_t(type)].code;
    }
    return q;
}

void blockToTerrain(const CSampleRect& rect, const CBlockPoint& p, float& x, float& z)
{
    x = (float(p.blockColumn * kBlockSamples + rect.x0) - 0.25f + p.localX) * kUnitsPerSample;
    z = kUnitsPerSample * (float(rect.y1) - (float(p.blockRow * kBlockSamples) + p.localZ - 0.5f));
}

CBlockPoint terrainToBlock(const CSampleRect& rect, float x, float z)
{
    // Undoes blockToTerrain, so the 0.25 and 0.5 sample offsets must match there. With x0 = 0 and
    // y1 = 1024, the point (25600, 0) gives block column 0, local x 100.25, block row 2 and local
    // z 0.5.
    const float a = x / kUnitsPerSample + 0.25f - float(rect.x0);
    const float b = float(rect.y1) + 0.5f - z / kUnitsPerSample;
    CBlockPoint p;
    p.blockColumn = int(std::floor(a / kBlockSamples));
    p.blockRow = int(std::floor(b / kBlockSamples));
    p.localX = a - float(p.blockColumn * kBlockSamples);
    p.localZ = b - float(p.blockRow * kBlockSamples);
    return p;
}

} // namespace Tk3D::Terrain

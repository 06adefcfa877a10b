// The tables of the current terrain, read by every sampling function: the sample rectangle, the
// block data (32 x 32 blocks of 512 x 512 samples, or one file each in unpaged mode), and the map
// from 8-bit surface codes to surface types. Only one terrain is current at a time; making another
// current rebuilds the tables. Portable: block data are plain pointers to mapped bytes.
//
// Contracts:
// - Samples: column x0 <= c < x1, row y0 < r <= y1; sample rows run from y1 downwards. Terrain
//   space has one sample every 256 units, y up.
// - A block pointer is null for a missing file; a present height block holds 512 x 512 16-bit
//   samples, a surface block 512 x 512 bytes (unpaged: (x1 - x0) x (y1 - y0) of each). Whoever
//   installs pointers has checked the sizes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Tk3D::Terrain {

constexpr int kBlockSamples = 512;
constexpr int kBlockShift = 9;
constexpr int kMaxBlocks = 32; // in either direction
constexpr int kBlockRowShift = 5;
constexpr float kUnitsPerSample = 256.0f;
constexpr uint32_t kHeightBlockBytes = kBlockSamples * kBlockSamples * 2;  // 524,288
constexpr uint32_t kSurfaceBlockBytes = kBlockSamples * kBlockSamples * 1; // 262,144
constexpr int kMaxSurfaceTypes = 32;

struct CSampleRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const CSampleRect&) const = default;
};

// Blocks needed in each direction: (x1 - x0 - 1) / 512 + 1 and likewise for rows. A rectangle
// without samples needs none.
int blockColumns(const CSampleRect& rect);
int blockRows(const CSampleRect& rect);

// What the sampling functions need of one surface type.
struct CSurfaceTypeInfo {
    int code = 0;             // the 8-bit code it stands for
    bool namedByFile = false; // its effect was named by file rather than by type number
    uint32_t colour = 0xFFFFFFFF;
    bool hasObjects = false;
    float objectsTop = 0; // top (maximum y) of its objects' box
};

// The code table's fill: every code -> -1; each type i enters its code; a code without a type takes
// the index of the nearest lower code that has one, code 0 without one taking 0.
std::array<int, 256> buildCodeTable(const std::vector<CSurfaceTypeInfo>& types);

using BlockTable = std::array<const void*, kMaxBlocks * kMaxBlocks>;

struct CTerrainTables {
    const void* owner = nullptr; // the current terrain, or null
    CSampleRect rect;
    bool paged = false;
    // Paged: index (row << 5) + column. Unpaged: entry 0 only.
    BlockTable heightBlocks{};
    BlockTable surfaceBlocks{};
    std::array<int, 256> codeTable{};
    std::vector<CSurfaceTypeInfo> surfaceTypes;
};

// The module-wide tables.
CTerrainTables& terrainTables();
// Installs a terrain: the code table from its types, rectangle, paged flag and the blocks (stored
// row-major by row * nx + column, nx = blockColumns(rect), at most 32 x 32 of them).
void makeTablesCurrent(const void* owner, const CSampleRect& rect, bool paged, const std::vector<const void*>& heights,
                       const std::vector<const void*>& surfaces, const std::vector<CSurfaceTypeInfo>& types);
// No terrain is current any more (the tables hold no block pointers).
void clearCurrentTables();

// The height of a 16-bit sample value: exp(s / 7680) - 1.
float heightOfSample(uint16_t sample);

// Sample addressing (column, row) as the contracts above say: 0 outside the rectangle or in a
// missing block.
float sampleHeight(int column, int row);
// The surface-type index of a sample: the code mapped through the code table; outside or missing:
// the index of code 0.
int sampleSurface(int column, int row);
// The same at the nearest sample of a point in units (round(x / 256), round(z / 256)).
float heightAt(float x, float z);
int surfaceAt(float x, float z);

struct CPointQuery {
    float height = 0;
    float plane[4] = {0, 1, 0, 0}; // a x + b y + c z + d = 0, (a, b, c) unit, b > 0
    bool flag = false;             // the nearest sample's type was named by file
    int code = 0;                  // the nearest sample's type's code
};
// The height on the triangle of the cell containing (x, z): the cell (floor(x / 256),
// floor(z / 256)) is cut from corner (cx, cz) to (cx + 1, cz + 1) when cx + cz is even, else from
// (cx + 1, cz) to (cx, cz + 1).
CPointQuery queryPoint(float x, float z);

// Block-local coordinates <-> terrain units.
struct CBlockPoint {
    int blockColumn = 0, blockRow = 0;
    float localX = 0, localZ = 0;
};
void blockToTerrain(const CSampleRect& rect, const CBlockPoint& p, float& x, float& z);
CBlockPoint terrainToBlock(const CSampleRect& rect, float x, float z);

} // namespace Tk3D::Terrain

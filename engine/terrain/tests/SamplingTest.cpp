/*
 * These tests check how a terrain position becomes a stored sample, a height, a surface type index
 * and a plane. Each fixture test fills a small in-memory terrain from two formulas and makes it
 * current, then compares the sampling calls with the same formulas. The sampling calls take no
 * terrain argument: they read one shared set of current tables, so makeCurrent must run before
 * them and again after a terrain's blocks or types are changed. The tests clear those tables when
 * done, so that nothing carries over to the next test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/terrain/TerrainTables.h"
#include "engine/terrain/tests/TestTerrain.h"

using namespace Tk3D::Terrain;
using Tk3D::Terrain::Testing::CMemoryTerrain;

namespace {

// The low column and the high row belong to the rectangle, while the high column and the low row
// do not: columns run from -100 to 412 and rows from 51 to 563. At 512 samples a block, column 412
// and row 51 each fall alone into a second block.
constexpr CSampleRect kTwoByTwo{-100, 50, 413, 563}; // 513 x 513 samples

uint16_t heightFormula(int column, int row)
{
    return uint16_t(((column * 7919) ^ (row * 104729)) & 0xFFFF);
}

uint8_t codeFormula(int column, int row)
{
    return column < 200 ? 3 : 9;
}

class Sampling : public testing::Test {
protected:
    void SetUp() override
    {
        terrain = CMemoryTerrain::paged(kTwoByTwo, heightFormula, codeFormula);
        // sampleSurface answers with the position in this list, not the code: code 3 gives 0 and
        // code 9 gives 1.
        terrain.types = {{3, false, 0xFF112233}, {9, true, 0xFF445566}};
        terrain.makeCurrent();
    }
    void TearDown() override { clearCurrentTables(); }
    CMemoryTerrain terrain;
};

TEST(SampleHeights, SampleValuesGiveExponentialHeights)
{
    struct Case {
        // The expected heights follow exp(sample / 7680) - 1, so 7680 gives e - 1. The tolerance
        // is relative, with a small absolute part that leaves room at height 0.
        uint16_t sample;
        float height;
    } cases[] = {{0, 0.0f}, {7680, 1.7182818f}, {65535, 5079.7f}};
    for (const Case& c : cases)
        EXPECT_NEAR(heightOfSample(c.sample), c.height, c.height * 1e-4f + 1e-6f) << c.sample;
}

TEST(SampleHeights, BlocksNeededPerDirection)
{
    // The counts round up to whole blocks: columns -7 to 1023 are 1031 samples and need 3 blocks,
    // and a single row still needs one.
    struct Case {
        CSampleRect rect;
        int columns, rows;
    } cases[] = {{{0, 0, 512, 512}, 1, 1},
                 {{0, 0, 513, 513}, 2, 2},
                 {{-7, 3, 1024, 4}, 3, 1},
                 {{0, 0, 0, 0}, 0, 0},
                 {{0, 0, 16384, 16385}, 32, 33}};
    for (const Case& c : cases) {
        EXPECT_EQ(blockColumns(c.rect), c.columns);
        EXPECT_EQ(blockRows(c.rect), c.rows);
    }
}

TEST_F(Sampling, AddressesSamplesAcrossTheFourBlocks)
{
    // Columns 411 and 412 and rows 52 and 51 lie on either side of the block borders, so each of
    // the four blocks is read.
    for (int column : {-100, 0, 411, 412})
        for (int row : {51, 52, 300, 563}) {
            EXPECT_FLOAT_EQ(sampleHeight(column, row), heightOfSample(heightFormula(column, row)))
                << column << "," << row;
            EXPECT_EQ(sampleSurface(column, row), codeFormula(column, row) == 3 ? 0 : 1);
        }
}

TEST_F(Sampling, OutsideTheRectangleIsZeroAndCodeZero)
{
    // Block 0 gets a height other than zero, so an outside position that was wrongly mapped into
    // it would show up.
    terrain.heights[0].assign(terrain.heights[0].size(), 7680);
    terrain.makeCurrent();
    struct Case {
        int column, row;
    } outside[] = {{413, 100}, {-101, 100}, {0, 50}, {0, 564}};
    for (const Case& c : outside) {
        EXPECT_EQ(sampleHeight(c.column, c.row), 0.0f) << c.column << "," << c.row;
        EXPECT_EQ(sampleSurface(c.column, c.row), 0);
    }
    // The top left sample is the first one inside, which proves that the new heights are in use.
    EXPECT_NEAR(sampleHeight(-100, 563), 1.71828f, 1e-4f);
}

TEST_F(Sampling, AMissingBlockReadsAsHeightZeroAndCodeZero)
{
    terrain.heights[1].clear();
    terrain.surfaces[1].clear();
    // Code 0 now has its own type at index 0, so a missing block can be told from column 412's
    // formula code 9, which would give index 2.
    terrain.types = {{0, false, 0}, {3, false, 0}, {9, true, 0}};
    terrain.makeCurrent();
    EXPECT_EQ(sampleHeight(412, 563), 0.0f); // block (row 0, column 1)
    EXPECT_EQ(sampleSurface(412, 563), 0);   // code 0's type
    EXPECT_EQ(sampleSurface(-100, 563), 1);  // code 3's type in block 0
    EXPECT_NE(sampleHeight(412, 51), 0.0f);  // block (1, 1) is there
}

TEST_F(Sampling, UnitsRoundToTheNearestSample)
{
    // A sample is 256 units wide: x is 2687 / 256 = 10.496 and goes to 10, while z is 76672 / 256
    // = 299.5 and goes up to 300.
    EXPECT_FLOAT_EQ(heightAt(10 * 256 + 127.0f, 300 * 256 - 128.0f), sampleHeight(10, 300)); // -128 rounds away
    EXPECT_FLOAT_EQ(heightAt(10 * 256 + 129.0f, 300 * 256.0f), sampleHeight(11, 300));
    EXPECT_EQ(surfaceAt(199 * 256.0f, 300 * 256.0f), 0);
    EXPECT_EQ(surfaceAt(200 * 256.0f, 300 * 256.0f), 1);
}

float cornerHeight(int column, int row)
{
    return sampleHeight(column, row);
}

// A cell is split into two triangles. When cx + cz is even the split runs from h00 to h11,
// otherwise from h10 to h01, so neighbouring cells alternate.
TEST_F(Sampling, QueryPointTakesTheTriangleByTheCellsParity)
{
    struct Case {
        int cx, cz;
        float u, v;
    } cases[] = {
        {10, 100, 0.7f, 0.2f},
        {10, 100, 0.2f, 0.7f}, // even cell, both halves
        {11, 100, 0.2f, 0.3f},
        {11, 100, 0.8f, 0.7f}, // odd cell, both halves
    };
    for (const Case& c : cases) {
        const float h00 = cornerHeight(c.cx, c.cz), h10 = cornerHeight(c.cx + 1, c.cz),
                    h01 = cornerHeight(c.cx, c.cz + 1), h11 = cornerHeight(c.cx + 1, c.cz + 1);
        // Half of this value is the gap between the two diagonals at the cell's centre, at least 5
        // units here, so choosing the wrong diagonal cannot pass within the 0.05 tolerance.
        ASSERT_GT(std::fabs(h00 + h11 - h10 - h01), 10.0f); // the two diagonals differ
        float expected;
        if (((c.cx + c.cz) & 1) == 0)
            expected = c.u >= c.v ? h00 + c.u * (h10 - h00) + c.v * (h11 - h10)
                                  : h00 + c.v * (h01 - h00) + c.u * (h11 - h01);
        else
            expected = c.u + c.v <= 1 ? h00 + c.u * (h10 - h00) + c.v * (h01 - h00)
                                      : h11 + (1 - c.u) * (h01 - h11) + (1 - c.v) * (h10 - h11);
        const float x = (float(c.cx) + c.u) * 256, z = (float(c.cz) + c.v) * 256;
        const CPointQuery q = queryPoint(x, z);
        EXPECT_NEAR(q.height, expected, 0.05f) << c.cx << "," << c.cz << " " << c.u << "," << c.v;
        // The returned plane must pass through the queried point itself, and its normal must point
        // upwards.
        EXPECT_NEAR(q.plane[0] * x + q.plane[1] * q.height + q.plane[2] * z + q.plane[3], 0.0f, 0.05f);
        EXPECT_GT(q.plane[1], 0.0f);
        EXPECT_FALSE(q.flag);
        EXPECT_EQ(q.code, 3);
    }
    // Column 300 is past the change at 200, so the query reports the raw code 9, not its index 1,
    // together with that type's flag.
    const CPointQuery far = queryPoint(300 * 256.0f, 300 * 256.0f);
    EXPECT_TRUE(far.flag);
    EXPECT_EQ(far.code, 9);
}

TEST(BlockCoordinates, RoundTripThroughTerrainUnits)
{
    struct Case {
        CSampleRect rect;
        CBlockPoint p;
    } cases[] = {{kTwoByTwo, {0, 0, 0.5f, 0.75f}},
                 {kTwoByTwo, {1, 1, 511.25f, 3.5f}},
                 {{0, 0, 16384, 16384}, {31, 17, 100.0f, 200.0f}}};
    // In the last case x is near 4.09 million units, where floats are 0.25 apart, about 0.001 of a
    // sample, so the tolerance of 0.01 leaves room for rounding.
    for (const Case& c : cases) {
        float x = 0, z = 0;
        blockToTerrain(c.rect, c.p, x, z);
        const CBlockPoint back = terrainToBlock(c.rect, x, z);
        EXPECT_EQ(back.blockColumn, c.p.blockColumn);
        EXPECT_EQ(back.blockRow, c.p.blockRow);
        EXPECT_NEAR(back.localX, c.p.localX, 1e-2f);
        EXPECT_NEAR(back.localZ, c.p.localZ, 1e-2f);
    }
    float x = 0, z = 0;
    // A block's local origin is not on its first sample: it lies a quarter sample lower in x and
    // half a sample higher in z.
    blockToTerrain(kTwoByTwo, {0, 0, 0, 0}, x, z);
    EXPECT_FLOAT_EQ(x, (-100 - 0.25f) * 256);
    EXPECT_FLOAT_EQ(z, 256 * (563 + 0.5f));
}

TEST(CodeTable, FillsGapsFromTheNearestLowerCode)
{
    // The indices follow the order given, not the code order: code 5 is 0, code 2 is 1 and code
    // 200 is 2. A gap takes the type of the next lower code, so 199 gives 0, and codes below the
    // lowest one give index 0.
    const auto table = buildCodeTable({{5, false, 0}, {2, false, 0}, {200, false, 0}});
    struct Case {
        int code, index;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 0}, {199, 0}, {200, 2}, {255, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(table[size_t(c.code)], c.index) << c.code;
    const auto none = buildCodeTable({});
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[255], 0);
    const auto withZero = buildCodeTable({{7, false, 0}, {0, false, 0}});
    EXPECT_EQ(withZero[0], 1);
    EXPECT_EQ(withZero[6], 1);
    EXPECT_EQ(withZero[7], 0);
}

TEST(CurrentTerrain, TwoTerrainsMadeCurrentInTurnRebuildTheTables)
{
    CMemoryTerrain a = CMemoryTerrain::paged(
        {0, 0, 512, 512}, [](int, int) { return uint16_t(7680); }, [](int, int) { return uint8_t(1); });
    a.types = {{1, false, 0}};
    CMemoryTerrain b = CMemoryTerrain::paged(
        {1000, 0, 1512, 512}, [](int, int) { return uint16_t(0); }, [](int, int) { return uint8_t(4); });
    b.types = {{0, false, 0}, {4, true, 0}};
    // The second round returns to a terrain that was current before, so its tables must be set up
    // again after the other's.
    for (int round = 0; round < 2; ++round) {
        a.makeCurrent();
        EXPECT_EQ(terrainTables().owner, &a);
        EXPECT_NEAR(sampleHeight(10, 10), 1.71828f, 1e-4f);
        EXPECT_EQ(sampleHeight(1010, 10), 0.0f);
        b.makeCurrent();
        EXPECT_EQ(terrainTables().owner, &b);
        EXPECT_EQ(sampleHeight(10, 10), 0.0f);
        EXPECT_EQ(sampleSurface(1010, 10), 1);
        EXPECT_TRUE(queryPoint(1010 * 256.0f, 10 * 256.0f).flag);
    }
    clearCurrentTables();
    EXPECT_EQ(sampleHeight(1010, 10), 0.0f);
}

TEST(CurrentTerrain, UnpagedTerrainAddressesOneFile)
{
    const CSampleRect rect{0, 0, 3, 2}; // 3 x 2 samples: rows 2 and 1
    // The highest row comes first, so a sample sits at (2 - row) * 3 + column: (1, 2) is element 1
    // and (2, 1) is element 5.
    std::vector<uint16_t> heights = {0, 7680, 0, 0, 0, 7680};
    std::vector<uint8_t> codes = {0, 1, 0, 0, 0, 1};
    makeTablesCurrent(&rect, rect, false, {heights.data()}, {codes.data()}, {{0, false, 0}, {1, false, 0}});
    EXPECT_NEAR(sampleHeight(1, 2), 1.71828f, 1e-4f);
    EXPECT_NEAR(sampleHeight(2, 1), 1.71828f, 1e-4f);
    EXPECT_EQ(sampleHeight(2, 2), 0.0f);
    EXPECT_EQ(sampleSurface(2, 1), 1);
    EXPECT_EQ(sampleHeight(2, 0), 0.0f); // row y0 is outside
    // The tables were given raw pointers into the two vectors, so they are cleared while the
    // vectors still exist.
    clearCurrentTables();
}

} // namespace

/*
 * Checks collision data whose bytes lie in a mapped block or in a memory stream block made by the
 * builder. Setting a block only records it; the bytes are read when validateIfChanged runs, so the
 * tests look at the data before and after that call. Where a geometry is expected, it is compared
 * with the layout or with a second read of the same bytes.
 */
#include "engine/collision/CollisionObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine/collision/CollisionBuilder.h"
#include "engine/collision/CollisionDataBuilder_win.h"
#include "engine/collision/tests/CollisionBlockWriter.h"
#include "engine/collision/tests/CollisionTestKit.h"
#include "engine/resource/MemoryStreamBlock_win.h"
#include "engine/resource/tests/MemoryMapping_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

const std::pair<CVector3f, CVector3f> kUnitBoxPair{{0, 0, 0}, {1, 1, 1}};

} // namespace

TEST(CollisionMappedBlock, DataReadsItsMappedBlockWhenItValidates)
{
    JPtr<CMemoryMapping> block = makeJ<CMemoryMapping>(writeBlock(boxesBlock({kUnitBoxPair, kUnitBoxPair}, {1, 2})),
                                                       "collision block");
    JPtr<JCollisionObject::JData> data = makeJ<JCollisionObject::JData>(block.get());
    // Making the data must not touch the mapping; the single read comes with the validation below.
    EXPECT_EQ(block->reads(), 0);
    data->validateIfChanged();
    EXPECT_EQ(block->reads(), 1);
    ASSERT_EQ(data->hulls().size(), 2u);
    EXPECT_EQ(data->hulls()[1].mask, 2u);
    EXPECT_EQ(block->refCount(), 2u); // held by the test and by the data
}

TEST(CollisionMappedBlock, TruncatedAndEmptyBlocksAreErrors)
{
    std::vector<uint8_t> bytes = writeBlock(boxesBlock({kUnitBoxPair}, {1}));
    // One missing byte is enough to make the block unreadable.
    bytes.resize(bytes.size() - 1);
    JPtr<JCollisionObject::JData> data = makeJ<JCollisionObject::JData>();
    // The temporary pointer releases its reference at the end of this statement, so the block
    // lives on only through the reference that the data takes.
    data->setDataBlock(makeJ<CMemoryMapping>(bytes).get());
    EXPECT_THROW(data->validateIfChanged(), std::out_of_range);
    EXPECT_EQ(data->root(), nullptr);

    // A block of zero bytes is an error, unlike data with no block at all, which validates as
    // empty.
    data->setDataBlock(makeJ<CMemoryMapping>(std::vector<uint8_t>()).get());
    EXPECT_THROW(data->validateIfChanged(), std::out_of_range);
    EXPECT_TRUE(data->hulls().empty());
}

TEST(CollisionMappedBlock, OverlappingCubesCollideOnWindowsToo)
{
    JPtr<JCollisionObject::JData> a = makeJ<JCollisionObject::JData>(
        makeJ<CMemoryMapping>(writeBlock(boxesBlock({kUnitBoxPair}, {1}))).get());
    JPtr<JCollisionObject::JData> b = makeJ<JCollisionObject::JData>(
        makeJ<CMemoryMapping>(writeBlock(boxesBlock({kUnitBoxPair}, {3}))).get());
    JPtr<JNode> ownerA = makeJ<JNode>(), ownerB = makeJ<JNode>();
    // B then covers 0.5 to 1.5 on each axis and shares the range 0.5 to 1 with A. The masks 1 and
    // 3 have bit 1 in common, which is the value the query returns.
    ownerB->setTransform(CMatrix::translation(0.5f, 0.5f, 0.5f));
    JPtr<JCollisionObject> oa = makeJ<JCollisionObject>(a.get(), ownerA.get());
    JPtr<JCollisionObject> ob = makeJ<JCollisionObject>(b.get(), ownerB.get());
    collisionQueryContext ctx;
    ctx.queryStamp = 1;
    // The query takes no context argument and finds the current one through this scope, which must
    // therefore outlive the call.
    CCollisionQueryScope scope(ctx);
    EXPECT_EQ(JCollisionObject::collide(oa.get(), ob.get()), 1u);
    EXPECT_EQ(ctx.results.size(), 1u);
}

TEST(CollisionMappedBlock, BuiltDataReadsItsMemoryStreamBlock)
{
    const CTestMesh table = tableMesh();
    JPtr<JCollisionObject::JData> data = buildCollisionData(table.vertices, table.polygons, table.flags);
    ASSERT_TRUE(data);
    auto* block = dynamic_cast<JMemoryStreamBlock*>(data->getDataBlock());
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(data->hulls().empty()); // read when the data validates
    data->validateIfChanged();

    // The block is built a second time from the same mesh, so equal bytes also show that the
    // builder gives the same result for the same input.
    const std::vector<uint8_t> expected = buildCollisionBlock(table.vertices, table.polygons, table.flags);
    const std::span<const uint8_t> bytes = data->blockBytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
    CCollisionGeometry same;
    same.read(expected);
    ASSERT_EQ(data->hulls().size(), same.hulls().size());
    for (std::size_t i = 0; i < same.hulls().size(); ++i)
        EXPECT_EQ(data->hulls()[i].vertices, same.hulls()[i].vertices);
    // A tree whose inner nodes have two children has one inner node fewer than leaves, so this
    // holds when each hull has exactly one leaf.
    EXPECT_EQ(data->geometry().innerNodes().size(), same.hulls().size() - 1);

    EXPECT_EQ(buildCollisionData(table.vertices, {}, {}), nullptr);
    // The polygon list reads as a count of 3 followed by the vertex indices 0, 1 and 9999, the
    // last far beyond the table's vertices. No polygons at all, as above, gives null and not an
    // exception.
    EXPECT_THROW(buildCollisionData(table.vertices, {3, 0, 1, 9999}, {1}), std::invalid_argument);
}

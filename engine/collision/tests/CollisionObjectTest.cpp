/*
 * Follows collision data and collision objects from their block to a query between two nodes. Data
 * reads its block on validation, an object takes its world matrix from its owner node, and collide
 * appends contacts to whichever query context a scope has made current. The tests also fix what
 * cloning shares: the data by default, or a duplicate of it when the data asks for one.
 */
#include "engine/collision/CollisionObject.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/collision/tests/CollisionBlockWriter.h"
#include "engine/collision/tests/CollisionTestKit.h"
#include "engine/scene/Group.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

using Box = std::pair<CVector3f, CVector3f>;
const Box kUnitBox{{0, 0, 0}, {1, 1, 1}};

// The data comes back unread, so callers that look at hulls directly must validate it first. Box i
// gets mask i, and so the two lists must be equally long.
JPtr<JCollisionObject::JData> dataOf(const std::vector<Box>& boxes, const std::vector<uint32_t>& masks)
{
    return dataOfBytes(writeBlock(boxesBlock(boxes, masks)));
}

JPtr<JNode> nodeAt(const CMatrix& m)
{
    JPtr<JNode> n = makeJ<JNode>();
    n->setTransform(m);
    return n;
}

} // namespace

TEST(CollisionData, ValidationBuildsAndNewBlocksReplace)
{
    JPtr<JCollisionObject::JData> data = dataOf({kUnitBox, kUnitBox}, {1, 2});
    EXPECT_TRUE(data->hulls().empty()); // nothing is read before the first validation
    data->validateIfChanged();
    ASSERT_EQ(data->hulls().size(), 2u);
    EXPECT_EQ(data->root(), &data->geometry().innerNodes()[0]);

    // After this statement the data alone keeps the new block alive, as the temporary pointer is
    // gone.
    data->setDataBlock(makeJ<CTestBlock>(writeBlock(boxesBlock({kUnitBox}, {4}))).get(), &CTestBlock::read);
    EXPECT_TRUE(data->hulls().empty()); // the change empties it at once
    data->validateIfChanged();
    ASSERT_EQ(data->hulls().size(), 1u);
    EXPECT_EQ(data->hulls()[0].mask, 4u);
    EXPECT_TRUE(data->root()->isLeaf());
}

TEST(CollisionData, BadBlockThrowsAndLeavesItEmpty)
{
    BlockLayout bad = boxesBlock({kUnitBox, kUnitBox}, {1, 1});
    // Two leaves take numbers 0 and 1, so number 2 is inner node 0 itself.
    bad.inner[0].first = 2; // its own child
    auto block = makeJ<CTestBlock>(writeBlock(bad));
    JPtr<JCollisionObject::JData> data = makeJ<JCollisionObject::JData>(block.get(), &CTestBlock::read);
    // Construction accepts the bad block without complaint; the error appears only when validation
    // reads it.
    EXPECT_THROW(data->validateIfChanged(), std::out_of_range);
    EXPECT_TRUE(data->hulls().empty());
    EXPECT_EQ(data->root(), nullptr);
}

// Having no block is a valid state: validation does not throw and the root stays null.
TEST(CollisionData, DataWithoutBlockIsEmpty)
{
    JPtr<JCollisionObject::JData> data = makeJ<JCollisionObject::JData>();
    data->validateIfChanged();
    EXPECT_EQ(data->root(), nullptr);
}

TEST(CollisionData, CloneIsARealDuplicate)
{
    JPtr<JCollisionObject::JData> data = dataOf({kUnitBox}, {1});
    data->setDuplicateOnClone(true);
    data->validateIfChanged();
    JPtr<JSceneGraphObject> copy = data->clone();
    ASSERT_TRUE(copy);
    auto* dup = static_cast<JCollisionObject::JData*>(copy.get());
    EXPECT_NE(dup, data.get());
    // The clone does not inherit the duplicate flag, so cloning the collision object of such a
    // clone would share the data again.
    EXPECT_FALSE(dup->duplicateOnClone());
    EXPECT_EQ(dup->getDataBlock(), data->getDataBlock());
    // The block is shared but the hulls are not: the clone has to read the block itself, and its
    // leaf must refer to its own hull.
    dup->validateIfChanged();
    ASSERT_EQ(dup->hulls().size(), 1u);
    EXPECT_NE(&dup->hulls()[0], &data->hulls()[0]);
    EXPECT_EQ(dup->root()->hull, &dup->hulls()[0]);
}

TEST(CollisionObject, ValidationTakesTheOwnersWorldMatrix)
{
    JPtr<JNode> owner = nodeAt(CMatrix::translation(1, 2, 3));
    JPtr<JCollisionObject> object = makeJ<JCollisionObject>(dataOf({kUnitBox}, {1}).get(), owner.get());
    object->validateIfChanged();
    EXPECT_EQ(object->getWorldMatrix(), CMatrix::translation(1, 2, 3));
    EXPECT_EQ(object->getData()->hulls().size(), 1u);

    // Without an owner there is no matrix to take, so validation leaves the identity even though
    // the data is shared with a placed object.
    JPtr<JCollisionObject> ownerless = makeJ<JCollisionObject>(object->getData(), nullptr);
    ownerless->validateIfChanged();
    EXPECT_TRUE(ownerless->getWorldMatrix().isIdentity());

    object->setData(dataOf({kUnitBox, kUnitBox}, {1, 1}).get());
    EXPECT_TRUE(object->isChanged());
}

// A clone made alone has no owner, since nothing tells it which node to belong to. With a map the
// owner must be cloned first: its copy is entered there, and the object's clone then finds it.
TEST(CollisionObject, CloneSharesDataAndFollowsTheOwnersClone)
{
    JPtr<JCollisionObject::JData> data = dataOf({kUnitBox}, {1});
    JPtr<CCollidingNode> owner = collidingNode(CMatrix(), data.get());

    JPtr<JSceneGraphObject> alone = owner->object->clone();
    auto* aloneObject = static_cast<JCollisionObject*>(alone.get());
    EXPECT_EQ(aloneObject->getData(), data.get());
    EXPECT_EQ(aloneObject->getOwner(), nullptr);

    CloneMap map;
    JPtr<JSceneGraphObject> ownerCopy = owner->clone(&map);
    JPtr<JSceneGraphObject> withOwner = owner->object->clone(&map);
    EXPECT_EQ(static_cast<JCollisionObject*>(withOwner.get())->getOwner(), ownerCopy.get());

    // From here on a clone of the object gets its own data, which is neither null nor the
    // original.
    data->setDuplicateOnClone(true);
    JPtr<JSceneGraphObject> deep = owner->object->clone();
    EXPECT_NE(static_cast<JCollisionObject*>(deep.get())->getData(), nullptr);
    EXPECT_NE(static_cast<JCollisionObject*>(deep.get())->getData(), data.get());
}

// The cubes share half their width, so a result of zero comes from the absent context and not from
// the geometry.
TEST(CollisionObject, QueryWithoutContextFindsNothing)
{
    JPtr<JCollisionObject::JData> data = dataOf({kUnitBox}, {1});
    JPtr<CCollidingNode> a = collidingNode(CMatrix(), data.get());
    JPtr<CCollidingNode> b = collidingNode(CMatrix::translation(0.5f, 0, 0), data.get());
    EXPECT_EQ(JCollisionObject::collide(a->object.get(), b->object.get()), 0u);
    EXPECT_EQ(a->collidesWith(b.get()), 0);
}

TEST(CollisionObject, OverlappingAndSeparatedCubesThroughNodes)
{
    JPtr<CCollidingNode> a = collidingNode(CMatrix::translation(10, 0, 0), dataOf({kUnitBox}, {1}).get());
    // B starts at 10.5 while A ends at 11, so they overlap by half a unit along each axis. The
    // masks 1 and 3 share bit 1, hence the result 1.
    JPtr<CCollidingNode> b = collidingNode(CMatrix::translation(10.5f, 0.5f, 0.5f), dataOf({kUnitBox}, {3}).get());
    collisionQueryContext ctx;
    ctx.queryStamp = 5;
    CCollisionQueryScope scope(ctx);

    EXPECT_EQ(JCollisionObject::collide(a->object.get(), b->object.get()), 1u);
    ASSERT_EQ(ctx.results.size(), 1u);
    const JCollisionObject::ColInfo& r = ctx.results[0];
    EXPECT_EQ(r.objectA, a->object.get());
    EXPECT_EQ(r.objectB, b->object.get());
    EXPECT_EQ(r.hullA, &a->object->getData()->hulls()[0]);
    EXPECT_GE(r.depth, 0.0f);

    EXPECT_NE(a->collidesWith(b.get()), 0); // nodes reach the same query
    // Results are appended and never cleared by a query, so the count grows from one to two and
    // stays there after the miss below.
    EXPECT_EQ(ctx.results.size(), 2u);

    // A ends at 11 and B now begins at 12.
    b->setTransform(CMatrix::translation(12, 0, 0));
    EXPECT_EQ(JCollisionObject::collide(a->object.get(), b->object.get()), 0u);
    EXPECT_EQ(ctx.results.size(), 2u);
}

TEST(CollisionObject, RotatedOwnerIsHonoured)
{
    // B turned a quarter about z around the origin lies at x in [-1, 0]: touching A only when moved.
    JPtr<CCollidingNode> a = collidingNode(CMatrix(), dataOf({kUnitBox}, {1}).get());
    // The left factor is applied first: the turn puts B at x from -1 to 0, then the shift moves it
    // to -1.2 to -0.2, clear of A. If the rotation were ignored B would cover -0.2 to 0.8 and hit.
    JPtr<CCollidingNode> b = collidingNode(CMatrix::rotationZ(1.5707964f) * CMatrix::translation(-0.2f, 0, 0),
                                           dataOf({kUnitBox}, {1}).get());
    collisionQueryContext ctx;
    CCollisionQueryScope scope(ctx);
    EXPECT_EQ(JCollisionObject::collide(a->object.get(), b->object.get()), 0u);
    // The turned cube now covers x from -0.5 to 0.5 and reaches into A.
    b->setTransform(CMatrix::rotationZ(1.5707964f) * CMatrix::translation(0.5f, 0, 0));
    EXPECT_EQ(JCollisionObject::collide(a->object.get(), b->object.get()), 1u);
}

// Each scope puts back the context that was current when it began, so nested scopes must end in
// reverse order. After the outermost one the pointer is null, the state in which queries find
// nothing.
TEST(CollisionObject, QueryScopeRestoresThePreviousContext)
{
    collisionQueryContext outer, inner;
    {
        CCollisionQueryScope a(outer);
        {
            CCollisionQueryScope b(inner);
            EXPECT_EQ(getCollisionQueryContext(), &inner);
        }
        EXPECT_EQ(getCollisionQueryContext(), &outer);
    }
    EXPECT_EQ(getCollisionQueryContext(), nullptr);
}

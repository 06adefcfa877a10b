/*
 * Drives the collision solver: nodes are registered, each pair of them gets one encounter with its
 * own query context, and solve runs the encounters and gathers their contacts sorted by depth.
 * Because the contexts live on between solves, a contact that continues is reported with depth -1
 * and a new one with its real depth. Changing an object or its data empties the cache of its
 * encounters, which makes the next contact new. The last tests cover sorting by itself and the
 * program-wide set that owns solvers.
 */
#include "engine/collision/CollisionSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "engine/collision/CollisionBuilder.h"
#include "engine/collision/tests/CollisionTestKit.h"
#include "engine/core/Random.h"
#include "engine/scene/SceneQueries.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Collision data of boxes of one unit from each corner in `corners`, every face flagged 1.
JPtr<JCollisionObject::JData> solverBoxes(std::initializer_list<CVector3f> corners)
{
    CTestMesh m;
    for (const CVector3f& c : corners)
        m.addBox(c, c + CVector3f(1, 1, 1), 1);
    return dataOfBytes(buildCollisionBlock(m.vertices, m.polygons, m.flags));
}

// A solver from create(), released at the end of the test.
class CollisionSolverTest : public ::testing::Test {
protected:
    // A created solver stays in the program-wide set until it is released, so leaving this out
    // would carry solvers over into later tests.
    ~CollisionSolverTest() override { JCollisionSolver::release(solver); }
    JCollisionSolver* solver = JCollisionSolver::create();

    // The box runs from x + 1 to x + 2. Cubes at 0 and 0.5 therefore overlap by half a unit, and
    // one at 5 is clear of both.
    JPtr<CCollidingNode> cube(float x)
    {
        return collidingNode(CMatrix::translation(x, 0, 0), solverBoxes({{1, 1, 1}}));
    }
};

// Depth is the whole key, so contacts of equal depth may stand in any order.
bool sortedByKey(const std::vector<JCollisionObject::ColInfo>& contacts)
{
    return std::is_sorted(contacts.begin(), contacts.end(),
                          [](const JCollisionObject::ColInfo& a, const JCollisionObject::ColInfo& b) {
                              return a.depth < b.depth;
                          });
}

} // namespace

TEST_F(CollisionSolverTest, PairsNodesOnceInEitherOrder)
{
    JPtr<CCollidingNode> a = cube(0), b = cube(0.5f), c = cube(5);
    solver->addObject(a.get(), false);
    // The flag pairs the new node with those already registered: b makes one encounter with a, and
    // c further down adds two more for a total of three.
    solver->addObject(b.get(), true);
    EXPECT_EQ(solver->encounterCount(), 1u);
    JCollisionObject::JEncounter* ab = solver->findEncounter(b.get(), a.get());
    ASSERT_NE(ab, nullptr);
    // An encounter stores its nodes in address order, which is why either order of arguments finds
    // the same one and adding the pair again creates nothing.
    EXPECT_EQ(ab->first(), std::min<JNode*>(a.get(), b.get()));
    solver->addPair(b.get(), a.get());
    EXPECT_EQ(solver->encounterCount(), 1u);
    EXPECT_EQ(solver->findEncounter(a.get(), b.get()), ab);

    solver->addObject(c.get(), true);
    EXPECT_EQ(solver->encounterCount(), 3u);
    solver->removePair(c.get(), a.get());
    EXPECT_EQ(solver->encounterCount(), 2u);
    solver->removePair(c.get(), a.get()); // no encounter: nothing happens
    EXPECT_EQ(solver->encounterCount(), 2u);
    EXPECT_THROW(solver->addPair(a.get(), a.get()), std::invalid_argument);
    EXPECT_THROW(solver->removePair(a.get(), a.get()), std::invalid_argument);
    EXPECT_THROW(JCollisionObject::JEncounter(a.get(), a.get()), std::invalid_argument);
    // The pointer starts out filled, so that finding it null afterwards shows that clone cleared
    // it.
    JPtr<JSceneGraphObject> copy = makeJ<JNode>();
    ab->clone(copy, nullptr);
    EXPECT_EQ(copy.get(), nullptr); // encounters are not cloned
}

// Four nodes make 4 x 3 / 2 = 6 pairs. Three of them contain b, so three must remain, none of them
// between b and another node.
TEST_F(CollisionSolverTest, RemovingANodeRemovesExactlyItsEncounters)
{
    JPtr<CCollidingNode> a = cube(0), b = cube(0.5f), c = cube(5), d = cube(9);
    for (JNode* n : {a.get(), b.get(), c.get(), d.get()})
        solver->addObject(n, true);
    ASSERT_EQ(solver->encounterCount(), 6u);
    solver->removeObject(b.get());
    EXPECT_EQ(solver->encounterCount(), 3u);
    EXPECT_EQ(solver->findEncounter(a.get(), b.get()), nullptr);
    EXPECT_NE(solver->findEncounter(a.get(), c.get()), nullptr);
    EXPECT_NE(solver->findEncounter(c.get(), d.get()), nullptr);
    EXPECT_EQ(solver->objects().size(), 3u);
    solver->removeObject(b.get()); // not registered any more: nothing happens
    EXPECT_EQ(solver->encounterCount(), 3u);
}

TEST_F(CollisionSolverTest, AContinuingContactHasKeyMinusOne)
{
    JPtr<CCollidingNode> a = cube(0), b = cube(0.5f);
    solver->addObject(a.get(), false);
    solver->addObject(b.get(), true);

    EXPECT_NE(solver->solve(), 0);
    ASSERT_EQ(solver->contacts().size(), 1u);
    EXPECT_GE(solver->contacts()[0].depth, 0.0f); // the first solve's contact is new
    // The solver makes each encounter's context current only while it solves and leaves none
    // behind.
    EXPECT_EQ(getCollisionQueryContext(), nullptr);

    // Nothing has moved, so the same hull pair touches in two solves running and its depth is
    // replaced by -1.
    EXPECT_NE(solver->solve(), 0);
    ASSERT_EQ(solver->contacts().size(), 1u);
    EXPECT_EQ(solver->contacts()[0].depth, -1.0f);

    // Apart for one solve, then together again: new.
    b->setTransform(CMatrix::translation(5, 0, 0));
    EXPECT_EQ(solver->solve(), 0);
    EXPECT_TRUE(solver->contacts().empty());
    b->setTransform(CMatrix::translation(0.5f, 0, 0));
    EXPECT_NE(solver->solve(), 0);
    ASSERT_EQ(solver->contacts().size(), 1u);
    EXPECT_GE(solver->contacts()[0].depth, 0.0f);
}

TEST_F(CollisionSolverTest, AChangedCollisionObjectEmptiesItsEncountersCache)
{
    JPtr<CCollidingNode> a = cube(0), b = cube(0.5f);
    solver->addObject(a.get(), false);
    solver->addObject(b.get(), true);
    solver->solve();
    JCollisionObject::JEncounter* encounter = solver->findEncounter(a.get(), b.get());
    EXPECT_EQ(encounter->context().pairCache.size(), 1u);

    // Setting the data it already has still counts as a change. The cache is emptied by the call
    // itself, before the next solve, so no entry can refer to hulls that the change has dropped.
    b->object->setData(b->object->getData());
    EXPECT_TRUE(encounter->context().pairCache.empty());
    solver->solve();
    ASSERT_EQ(solver->contacts().size(), 1u);
    EXPECT_GE(solver->contacts()[0].depth, 0.0f); // counted as new again

    // New data in the same object does the same.
    solver->solve();
    // The contact has to be back to continuing first, or the next step would start from a cache
    // that proves nothing.
    EXPECT_EQ(solver->contacts()[0].depth, -1.0f);
    // The same block is set again. The change happens in the data, yet it must reach the
    // encounter, which knows the data only through a's collision object.
    a->object->getData()->setDataBlock(a->object->getData()->getDataBlock(), &CTestBlock::read);
    EXPECT_TRUE(encounter->context().pairCache.empty());
}

TEST_F(CollisionSolverTest, TheCollisionMaskFiltersTheFirstNode)
{
    JPtr<CCollidingNode> a = cube(0), b = cube(0.5f);
    solver->addObject(a.get(), false);
    solver->addObject(b.get(), true);
    // Which node an encounter holds first depends on their addresses, so both get the same mask
    // and the outcome does not hang on where they were allocated.
    for (JNode* n : {a.get(), b.get()})
        n->setMask(2, 0, 0, 1);
    sceneQueries().collisionMask = 4;
    EXPECT_EQ(solver->solve(), 0);
    // The second value now has bit 4 in common with the collision mask, so the pair is tested and
    // its contact found.
    for (JNode* n : {a.get(), b.get()})
        n->setMask(2, 4, 0, 1);
    EXPECT_NE(solver->solve(), 0);
    // The mask is shared by the whole program, so it has to be put back or later tests would be
    // filtered as well.
    sceneQueries().collisionMask = 0;
}

TEST_F(CollisionSolverTest, TwoTablesReportTheirContactsSortedByKey)
{
    const CTestMesh table = tableMesh();
    const std::vector<uint8_t> block = buildCollisionBlock(table.vertices, table.polygons, table.flags);
    JPtr<CCollidingNode> a = collidingNode(CMatrix(), dataOfBytes(block));
    // Both tables use the same bytes but separate data, and the small shift makes many of their
    // parts overlap.
    JPtr<CCollidingNode> b = collidingNode(CMatrix::translation(0.4f, 0.02f, 0.1f), dataOfBytes(block));
    solver->addObject(a.get(), false);
    solver->addObject(b.get(), true);
    EXPECT_NE(solver->solve(), 0);
    const std::size_t first = solver->contacts().size();
    EXPECT_GE(first, 9u); // enough for the quicksort
    EXPECT_TRUE(sortedByKey(solver->contacts()));

    // Move b so that some pairs continue and others begin: continuing ones (-1) sort first.
    b->setTransform(CMatrix::translation(0.45f, 0.02f, 0.1f));
    EXPECT_NE(solver->solve(), 0);
    const auto& contacts = solver->contacts();
    EXPECT_TRUE(sortedByKey(contacts));
    EXPECT_EQ(contacts.front().depth, -1.0f);
    // Either table may be the first object of a contact, as the encounter orders its nodes by
    // address.
    for (const JCollisionObject::ColInfo& c : contacts)
        EXPECT_TRUE(c.objectA == a->object.get() || c.objectA == b->object.get());
}

// The sizes include the empty range, a single record and both sides of the step from 8 to 9, where
// the quicksort comes into use. The seed is derived from the size, so a failure can be repeated.
TEST(CollisionSolverSort, SortsEveryRangeSizeByKey)
{
    for (std::size_t size : {0u, 1u, 2u, 8u, 9u, 10u, 17u, 64u, 500u}) {
        SCOPED_TRACE(size);
        seedRandom(uint32_t(size) + 3);
        std::vector<JCollisionObject::ColInfo> contacts(size);
        for (std::size_t i = 0; i < size; ++i) {
            // Many continuing contacts (-1) among new ones, and repeated keys.
            const int draw = nextRandom() % 12;
            // Draws 0 to 3 give -1, about a third of the records; the others give only the eight
            // values 4 to 11, so large ranges hold many equal keys.
            contacts[i].depth = draw < 4 ? -1.0f : float(draw);
            contacts[i].pointA.x = float(i); // identifies the record
        }
        // The keys are copied before sorting. Order alone would also be satisfied by an output
        // that lost or repeated records, so the keys are compared afterwards and each record is
        // looked up by its number.
        std::vector<float> keys;
        for (const auto& c : contacts)
            keys.push_back(c.depth);
        sortContacts(contacts);
        EXPECT_TRUE(sortedByKey(contacts));
        std::vector<float> sortedKeys;
        std::vector<bool> seen(size, false);
        for (const auto& c : contacts) {
            sortedKeys.push_back(c.depth);
            seen[std::size_t(c.pointA.x)] = true;
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(sortedKeys, keys);
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; })); // a permutation
    }
}

// The set owns one reference, and the raw pointer that create returns does not count as another.
// The count is compared with an earlier one because other solvers may exist.
TEST(CollisionSolverSet, CreateKeepsAndReleaseDrops)
{
    const std::size_t before = JCollisionSolver::solverCount();
    JCollisionSolver* solver = JCollisionSolver::create();
    EXPECT_EQ(JCollisionSolver::solverCount(), before + 1);
    EXPECT_EQ(solver->refCount(), 1u);
    // This reference must be taken before the release, which drops the only other one; without it
    // the solver would be gone when it is examined below.
    JPtr<JCollisionSolver> held(solver);
    JCollisionSolver::release(solver);
    EXPECT_EQ(JCollisionSolver::solverCount(), before);
    EXPECT_EQ(held->refCount(), 1u); // another owner keeps it
}

#if GTEST_HAS_DEATH_TEST
namespace {

// Runs in the death test's child: once exit processing has begun, release leaves the set alone.
int releaseWhileExiting()
{
    JCollisionSolver* solver = JCollisionSolver::create();
    const std::size_t count = JCollisionSolver::solverCount();
    // This changes the state of the whole process and is not undone, which is why it happens in a
    // child and not among the other tests.
    beginExit();
    JCollisionSolver::release(solver);
    return JCollisionSolver::solverCount() == count ? 0 : 1;
}

} // namespace

TEST(CollisionSolverDeathTest, ReleaseDoesNothingWhileTheProgramExits)
{
    // std::_Exit ends the child without running static destructors or exit handlers, so the exit
    // code is just the returned 0 or 1 and the solver still in the set is not torn down.
    EXPECT_EXIT(std::_Exit(releaseWhileExiting()), ::testing::ExitedWithCode(0), "");
}
#endif

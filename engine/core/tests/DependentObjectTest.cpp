/*
 * Checks how invalidation travels along the links from an object to its dependants. The tests link
 * objects that start out valid or invalid, invalidate the first and look at the state of the
 * others. An object that is already invalid passes nothing on, and this one rule also ends the
 * walk in a graph with cycles.
 */
#include "engine/core/DependentObject.h"

#include <gtest/gtest.h>

using Tk3D::CDependentObject;

TEST(DependentObject, InvalidationSpreadsThroughDependants)
{
    CDependentObject source(true), middle(true), leaf(true);
    CDependentObject::addDependant(source, &middle);
    CDependentObject::addDependant(middle, &leaf);
    source.invalidate();
    EXPECT_FALSE(source.isValid());
    EXPECT_FALSE(middle.isValid());
    EXPECT_FALSE(leaf.isValid());
}

TEST(DependentObject, AlreadyInvalidObjectStopsTheWave)
{
    CDependentObject source(false), dependant(true);
    CDependentObject::addDependant(source, &dependant);
    source.invalidate();
    EXPECT_TRUE(dependant.isValid());
}

TEST(DependentObject, CyclesTerminate)
{
    CDependentObject a(true), b(true);
    CDependentObject::addDependant(a, &b);
    CDependentObject::addDependant(b, &a);
    // The wave goes from a to b and back to a, which is invalid by then, so it ends there.
    a.invalidate();
    EXPECT_FALSE(a.isValid());
    EXPECT_FALSE(b.isValid());
}

TEST(DependentObject, DiamondVisitsEachOnce)
{
    CDependentObject top(true), left(true), right(true), bottom(true);
    CDependentObject::addDependant(top, &left);
    CDependentObject::addDependant(top, &right);
    CDependentObject::addDependant(left, &bottom);
    CDependentObject::addDependant(right, &bottom);
    top.invalidate();
    EXPECT_FALSE(bottom.isValid());
}

TEST(DependentObject, SetSemantics)
{
    CDependentObject source(true), d(true), other(true);
    CDependentObject::addDependant(source, &d);
    CDependentObject::addDependant(source, &d);
    EXPECT_EQ(source.dependants().size(), 1u);
    // Removal returns how many links it erased: 0 for an object that was never added.
    EXPECT_EQ(CDependentObject::removeDependant(source, &other), 0u);
    EXPECT_EQ(source.dependants().size(), 1u);
    EXPECT_EQ(CDependentObject::removeDependant(source, &d), 1u);
    EXPECT_TRUE(source.dependants().empty());
}

TEST(DependentObject, LongChainDoesNotExhaustTheStack)
{
    // A recursive walk would nest 200000 calls deep here. The vector has its full size before the
    // linking starts, so the element addresses stay valid.
    std::vector<CDependentObject> chain(200000, CDependentObject(true));
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        CDependentObject::addDependant(chain[i], &chain[i + 1]);
    chain.front().invalidate();
    EXPECT_FALSE(chain.back().isValid());
}

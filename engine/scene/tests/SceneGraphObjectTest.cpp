/*
 * Checks how a change spreads from scene components to their dependants and how components are
 * cloned. A counting component records its validate and onInvalidate calls, so a test can bring
 * objects into a known unchanged state, invalidate a source and read from the counters how far the
 * wave got. The walk tests cover dependants that are already changed, lists edited during the
 * walk, destroyed ends and cycles. The clone tests compare pointers to tell a shared object from a
 * copy.
 */
#include "engine/scene/SceneGraphObject.h"

#include <gtest/gtest.h>

using namespace Tk3D;

namespace {

// A component that counts its protocol calls.
class CountingComponent : public JNodeComponent {
public:
    CountingComponent() = default;
    CountingComponent(const CountingComponent& source, CloneMap* map) : JNodeComponent(source, map) {}
    void validate() override { ++validates; }
    void onInvalidate() override
    {
        // Counts the call and then hands it on, so the counter adds to the base behaviour instead
        // of replacing it.
        ++invalidations;
        JNodeComponent::onInvalidate();
    }
    TK3D_SCENE_CLONE(CountingComponent)

    int validates = 0;
    int invalidations = 0;
};

// A new component starts changed, and invalidating a changed object does not reach onInvalidate.
// Clearing the flag here lets the first invalidate of a test count; the result has validates at 1
// and invalidations at 0.
JPtr<CountingComponent> makeValidated()
{
    JPtr<CountingComponent> c = makeJ<CountingComponent>();
    c->setChanged(false);
    return c;
}

} // namespace

TEST(SceneGraphObject, StartsChangedAndValidatesOnce)
{
    JPtr<CountingComponent> c = makeJ<CountingComponent>();
    EXPECT_TRUE(c->isChanged());
    c->setChanged(false);
    c->setChanged(false);
    EXPECT_FALSE(c->isChanged());
    EXPECT_EQ(c->validates, 1);
}

TEST(SceneGraphObject, InvalidateTwiceSpreadsOnce)
{
    JPtr<CountingComponent> c = makeValidated();
    c->invalidate();
    c->invalidate();
    // Asking through setChanged adds nothing either: three requests, one onInvalidate.
    c->setChanged(true);
    EXPECT_EQ(c->invalidations, 1);
}

namespace {

// A component whose spreading removes other dependants from a list while it is being walked.
class RemovingComponent : public CountingComponent {
public:
    // Removes the victim while from may still be walking its list further up the call stack. With
    // either pointer null this is a plain counting component.
    void onInvalidate() override
    {
        CountingComponent::onInvalidate();
        if (from && victim)
            from->removeStructuralDependant(victim);
    }
    // Plain pointers that hold no reference: the test keeps both objects alive while an
    // invalidation can run.
    JNodeComponent* from = nullptr;
    JSceneGraphObject* victim = nullptr;
};

} // namespace

TEST(NodeComponent, WalkSkipsDependantsThatAreAlreadyChanged)
{
    JPtr<CountingComponent> source = makeValidated();
    JPtr<CountingComponent> changed = makeJ<CountingComponent>(); // starts changed
    JPtr<CountingComponent> below = makeValidated();
    source->addStructuralDependant(changed.get());
    changed->addStructuralDependant(below.get());
    // The wave stops at the dependant that is already changed, so below stays unchanged although
    // it hangs under it.
    source->invalidate();
    EXPECT_EQ(changed->invalidations, 0);
    EXPECT_FALSE(below->isChanged());
}

TEST(NodeComponent, AddingTwiceKeepsOneEntryAndRemovalIsExplicit)
{
    JPtr<CountingComponent> source = makeValidated();
    JPtr<CountingComponent> d = makeValidated();
    EXPECT_TRUE(source->addStructuralDependant(d.get()));
    EXPECT_FALSE(source->addStructuralDependant(d.get()));
    EXPECT_EQ(source->structuralDependants().size(), 1u);
    // The refused second add left no extra entry, so one removal detaches d completely.
    EXPECT_TRUE(source->removeStructuralDependant(d.get()));
    EXPECT_FALSE(source->removeStructuralDependant(d.get()));
    source->invalidate();
    EXPECT_FALSE(d->isChanged());
}

TEST(NodeComponent, DestroyedDependantLeavesEveryList)
{
    JPtr<CountingComponent> a = makeValidated(), b = makeValidated();
    {
        JPtr<CountingComponent> d = makeValidated();
        a->addStructuralDependant(d.get());
        b->addStructuralDependant(d.get());
    }
    // The block's end destroyed d although two lists named it: the lists hold no reference, and d
    // has to take itself out of both.
    EXPECT_TRUE(a->structuralDependants().empty());
    EXPECT_TRUE(b->structuralDependants().empty());
    a->invalidate();
    b->invalidate();
}

TEST(NodeComponent, DestroyedSourceForgetsItsDependants)
{
    JPtr<CountingComponent> d = makeValidated();
    {
        // Here the source goes first, so its destruction must clear what d remembers about it.
        JPtr<CountingComponent> source = makeValidated();
        source->addStructuralDependant(d.get());
    }
    d.reset(); // must not reach the destroyed source
}

TEST(NodeComponent, RemovalDuringTheWalkNeitherSkipsNorRepeats)
{
    // source -> [first, second, third]; first removes itself, second removes third.
    JPtr<CountingComponent> source = makeValidated();
    JPtr<RemovingComponent> first = makeJ<RemovingComponent>();
    JPtr<RemovingComponent> second = makeJ<RemovingComponent>();
    JPtr<CountingComponent> third = makeValidated();
    JPtr<CountingComponent> fourth = makeValidated();
    // These two do not come from makeValidated, so they are marked unchanged by hand. Left
    // changed, they would be passed over and would remove nothing.
    first->setChanged(false);
    second->setChanged(false);
    for (JSceneGraphObject* d :
         {static_cast<JSceneGraphObject*>(first.get()), static_cast<JSceneGraphObject*>(second.get()),
          static_cast<JSceneGraphObject*>(third.get()), static_cast<JSceneGraphObject*>(fourth.get())})
        source->addStructuralDependant(d);
    first->from = source.get();
    first->victim = first.get();
    second->from = source.get();
    second->victim = third.get();
    // The walk starts on [first, second, third, fourth]. When first removes itself the others move
    // up, and a walk that simply stepped to the next index would miss second. Then second takes
    // out third before its turn, leaving third at 0 calls and fourth at 1.
    source->invalidate();
    EXPECT_EQ(first->invalidations, 1);
    EXPECT_EQ(second->invalidations, 1);
    EXPECT_EQ(third->invalidations, 0);
    EXPECT_EQ(fourth->invalidations, 1);
}

TEST(NodeComponent, StructuralCycleTerminates)
{
    JPtr<CountingComponent> a = makeValidated(), b = makeValidated();
    a->addStructuralDependant(b.get());
    b->addStructuralDependant(a.get());
    // a already counts as changed when the wave comes back to it through b, which ends the round
    // after one call for each.
    a->invalidate();
    EXPECT_TRUE(b->isChanged());
    EXPECT_EQ(a->invalidations, 1);
    EXPECT_EQ(b->invalidations, 1);
}

TEST(Clone, ComponentSharedOrDuplicatedOnceThroughTheMap)
{
    JPtr<CountingComponent> component = makeJ<CountingComponent>();
    CloneMap map;
    JPtr<CountingComponent> first = cloneComponent<CountingComponent>(component.get(), &map);
    EXPECT_EQ(first.get(), component.get());
    component->setDuplicateOnClone(true);
    JPtr<CountingComponent> a = cloneComponent<CountingComponent>(component.get(), &map);
    JPtr<CountingComponent> b = cloneComponent<CountingComponent>(component.get(), &map);
    EXPECT_NE(a.get(), component.get());
    EXPECT_EQ(a.get(), b.get());
    // One entry for the one copy: the earlier call that shared the component recorded nothing.
    EXPECT_EQ(map.size(), 1u);
}

TEST(Clone, CopyStartsWithoutDependantsAndWithoutDuplicateFlag)
{
    JPtr<CountingComponent> source = makeValidated();
    JPtr<CountingComponent> d = makeValidated();
    source->addStructuralDependant(d.get());
    source->setDuplicateOnClone(true);
    source->setName("lamp");
    JPtr<JSceneGraphObject> copy = source->clone();
    auto* c = static_cast<CountingComponent*>(copy.get());
    EXPECT_TRUE(c->structuralDependants().empty());
    EXPECT_FALSE(c->duplicateOnClone());
    // The source was unchanged, but its copy has yet to be validated.
    EXPECT_TRUE(c->isChanged());
    EXPECT_EQ(c->getName(), "lamp");
}

TEST(Clone, MapWithAnEntryReturnsThatCopy)
{
    JPtr<CountingComponent> source = makeJ<CountingComponent>();
    CloneMap map;
    // A direct clone copies although duplicateOnClone was not set; that flag steers
    // cloneComponent.
    JPtr<JSceneGraphObject> first = source->clone(&map);
    JPtr<JSceneGraphObject> second = source->clone(&map);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(first.get(), source.get());
}

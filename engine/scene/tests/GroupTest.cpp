/*
 * Checks how a group passes work to its children: update, render, events, picking, collision,
 * bounds, masks, contexts and cloning. Many tests hang nodes that count or log their calls under a
 * group, call the group and compare what arrived. Several change the child list from inside a
 * callback, because the walk must neither skip a child that moved nor visit one twice. A child can
 * hang under several groups but has one parent, the group that added it last. The view state,
 * scene services and query state are shared between tests, so tests that change the services or
 * the pick mask put them back.
 */
#include "engine/scene/Group.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/scene/Camera.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/SectorGroups.h"
#include "engine/scene/ViewState.h"
#include "engine/scene/tests/Probes.h"

using namespace Tk3D;
using Tk3D::Testing::ProbeNode;

namespace {

// Appends a probe and also returns a pointer to it, which keeps the probe usable after a test has
// removed it from the group.
JPtr<ProbeNode> probe(JGroup& group, std::vector<std::string>* log = nullptr, const std::string& label = {})
{
    JPtr<ProbeNode> p = makeJ<ProbeNode>(label, log);
    group.addChild(p.get());
    return p;
}

// Each test starts without camera, so that group culling tests against the clip-space volume.
class GroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        JCamera::applyViewProjection(nullptr);
        // The culling test relies on this volume: x and y from -1 to 1 and z from 0 to 1, as in
        // Direct3D clip space.
        viewState().cameraSpacePolytope->makeFrustumPolytope(nullptr);
    }
};

} // namespace

TEST_F(GroupTest, UpdateSurvivesRemovalBeforeTheCursorAndVisitsAppendedChildren)
{
    std::vector<std::string> log;
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<ProbeNode> a = probe(*group, &log, "a");
    JPtr<ProbeNode> b = probe(*group, &log, "b");
    JPtr<ProbeNode> c = probe(*group, &log, "c");
    JPtr<ProbeNode> late = makeJ<ProbeNode>("late", &log);
    // b removes a (before the cursor) and itself, then appends a new child.
    b->onUpdate = [&] {
        // The list goes from [a, b, c] to [c, late], so the walk's next position must drop from 2
        // to 0. If it stayed at 2, the walk would end with c and late unvisited. The test's own
        // pointer keeps b alive while its callback still runs.
        group->removeChild(a.get());
        group->removeChild(b.get());
        group->addChild(late.get());
    };
    group->update();
    EXPECT_EQ(log, (std::vector<std::string>{"a:update", "b:update", "c:update", "late:update"}));
    EXPECT_EQ(group->getNumChildren(), 2u);
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST_F(GroupTest, InsertionBeforeTheCursorIsNotVisitedAndNothingIsVisitedTwice)
{
    std::vector<std::string> log;
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<ProbeNode> a = probe(*group, &log, "a");
    JPtr<ProbeNode> b = probe(*group, &log, "b");
    JPtr<ProbeNode> c = probe(*group, &log, "c");
    JPtr<ProbeNode> before = makeJ<ProbeNode>("before", &log);
    JPtr<ProbeNode> after = makeJ<ProbeNode>("after", &log);
    // b inserts one child in front of itself and one right after itself.
    b->onUpdate = [&] {
        // Trace: [a, b, c] becomes [a, before, b, c], which moves b to index 2, and then [a,
        // before, b, after, c]. The walk must go on at 3; a position left at 2 would visit b a
        // second time.
        group->insertChildAt(1, before);
        group->attachChild(before.get());
        group->insertChildAt(3, after);
        group->attachChild(after.get());
    };
    group->update();
    EXPECT_EQ(log, (std::vector<std::string>{"a:update", "b:update", "after:update", "c:update"}));
    ASSERT_EQ(group->getNumChildren(), 5u);
    EXPECT_EQ(group->getChild(1), before.get());
    EXPECT_EQ(group->getChild(2), b.get());
    // With five children, 6 lies beyond even the end position 5.
    EXPECT_THROW(group->insertChildAt(6, before), std::out_of_range);
    // A group inside itself would be a cycle, so it is refused although the index is valid.
    EXPECT_THROW(group->insertChildAt(0, group), std::invalid_argument);
}

TEST_F(GroupTest, ChildRemovingLaterSiblingsDuringRender)
{
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<ProbeNode> a = probe(*group);
    JPtr<ProbeNode> b = probe(*group);
    JPtr<ProbeNode> c = probe(*group);
    // Index 1 is b. Once it is gone, c slides from 2 to 1, which is the position the walk reads
    // next, so c is still drawn.
    a->onRender = [&] { group->removeChildAt(1); };
    group->render(true, nullptr);
    EXPECT_EQ(a->renders, 1);
    EXPECT_EQ(b->renders, 0);
    EXPECT_EQ(c->renders, 1);
}

TEST_F(GroupTest, InactiveAndInvisibleChildrenAreSkipped)
{
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<ProbeNode> a = probe(*group);
    a->setActive(false);
    a->setVisible(false);
    group->update();
    group->render(false, nullptr);
    EXPECT_EQ(a->updates, 0);
    EXPECT_EQ(a->renders, 0);
}

TEST_F(GroupTest, SharedChildIsUpdatedOnceAndRenderedTwice)
{
    JPtr<JGroup> root = makeJ<JGroup>(), first = makeJ<JGroup>(), second = makeJ<JGroup>();
    root->addChild(first.get());
    root->addChild(second.get());
    JPtr<ProbeNode> shared = makeJ<ProbeNode>();
    first->addChild(shared.get());
    second->addChild(shared.get()); // the parent is now `second`
    root->update();
    root->render(true, nullptr);
    // The child hangs under two groups that are both updated in this pass, yet it must not advance
    // twice. Drawing is different: each group draws it.
    EXPECT_EQ(shared->updates, 1);
    EXPECT_EQ(shared->renders, 2);
    EXPECT_TRUE(shared->lastSoundFlag); // the last render came from its parent
    // True goes in here and false reaches the child, because its parent is `second`. One sound is
    // thus not started from two places.
    first->render(true, nullptr);
    EXPECT_FALSE(shared->lastSoundFlag); // a group that only shares it passes no sound
}

TEST_F(GroupTest, BoundsOutsideTheViewVolumeCullTheGroup)
{
    // A group is skipped when its box lies wholly outside the volume. In the last case no corner
    // is inside the volume and still the group is drawn, so a test of the corners alone would not
    // do.
    struct Case {
        CBoundingBoxf box;
        bool drawn;
    };
    const Case cases[] = {
        {{{-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.8f}}, true},
        {{{-0.5f, -0.5f, -0.8f}, {0.5f, 0.5f, -0.2f}}, false}, // behind the near plane
        {{{2, 2, 0.2f}, {3, 3, 0.8f}}, false},
        {{{-5, -5, -5}, {5, 5, 5}}, true}, // encloses the volume
    };
    for (const Case& c : cases) {
        // A new group and probe for each case start the render count at zero.
        JPtr<JGroup> group = makeJ<JGroup>();
        group->setBounds(c.box);
        JPtr<ProbeNode> p = probe(*group);
        group->render(false, nullptr);
        EXPECT_EQ(p->renders, c.drawn ? 1 : 0);
    }
}

TEST_F(GroupTest, LightScopesAroundChildrenOnly)
{
    // Static variables can be used by the lambdas below without a capture. They keep their values
    // between runs of the test, hence the reset on the next line.
    static int entered = 0, left = 0;
    entered = left = 0;
    // The services are shared by the whole program, so the full set is copied here and put back at
    // the end.
    CSceneServices saved = sceneServices();
    sceneServices().enableDeviceLights = [](JNode*) { ++entered; };
    sceneServices().disableDeviceLights = [](JNode*) { ++left; };
    JPtr<JGroup> empty = makeJ<JGroup>();
    empty->render(false, nullptr);
    // A group without children opens no light scope, while one child is enough for a matched pair
    // of calls.
    EXPECT_EQ(entered, 0);
    JPtr<JGroup> group = makeJ<JGroup>();
    probe(*group);
    group->render(false, nullptr);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
    sceneServices() = saved;
}

TEST_F(GroupTest, ChildrenAreOfferedEventsFromLastToFirst)
{
    class Handler : public JNode {
    public:
        Handler(std::vector<int>* order, int id, int result) : order(order), id(id), result(result)
        {
            // The cast turns a pointer to a member of this class into one for JNode, which is
            // valid as long as it is called on an object of this class. JNode::Handler is
            // qualified because the local class has the same name and hides it.
            setHandler(static_cast<JNode::Handler>(&Handler::handle));
        }
        int handle()
        {
            order->push_back(id);
            return result;
        }
        std::vector<int>* order;
        int id, result;
    };
    std::vector<int> order;
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<Handler> first = makeJ<Handler>(&order, 1, 7);
    JPtr<Handler> second = makeJ<Handler>(&order, 2, 0);
    JPtr<Handler> masked = makeJ<Handler>(&order, 3, 9);
    group->addChild(first.get());
    group->addChild(second.get());
    group->addChild(makeJ<JNode>().get()); // no handler
    group->addChild(masked.get());
    // The arguments are the mask index, the value, the operation and the flags. Operation 0
    // assigns, and flags 3 combine the node itself (1) with its children (2). The call reaches the
    // children present now, so it comes after they were added.
    group->setMask(2, 1, 0, 3);  // group and every child answer event mask 1 ...
    masked->setMask(2, 2, 0, 1); // ... except the last one
    // From the back: `masked` is left out because 2 & 1 is 0, the plain node has no handler, and
    // `second` answers 0, which lets the event go on. `first` answers 7, and that becomes the
    // result of the dispatch.
    EXPECT_EQ(dispatchEvent(group.get(), 1, {}, {}), 7);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(GroupTest, EventSegmentMissingTheBoundsIsNotHandled)
{
    JPtr<JGroup> group = makeJ<JGroup>();
    group->setBounds(CBoundingBoxf({0, 0, 0}, {1, 1, 1}));
    JPtr<JGroup> inner = makeJ<JGroup>(); // a handler that answers through its children
    group->addChild(inner.get());
    // The segment runs at y = 5 and the box ends at y = 1, so the two never meet.
    EXPECT_EQ(dispatchEvent(group.get(), 0, {-2, 5, 0.5f}, {2, 5, 0.5f}), 0);
}

TEST_F(GroupTest, MaskFlagsTwoSetsOnlyTheChildren)
{
    JPtr<JGroup> group = makeJ<JGroup>(), inner = makeJ<JGroup>();
    JPtr<JNode> leaf = makeJ<JNode>();
    group->addChild(inner.get());
    inner->addChild(leaf.get());
    // Flag 2 without flag 1 leaves out the group itself but goes down the whole subtree: `leaf` is
    // a grandchild and is set too.
    group->setMask(0, 0x8, 0, 2);
    EXPECT_EQ(group->getMask(0), 0u);
    EXPECT_EQ(inner->getMask(0), 0x8u);
    EXPECT_EQ(leaf->getMask(0), 0x8u);
}

TEST_F(GroupTest, PickMissingTheBoxVisitsNoChild)
{
    class Target : public JNode {
    public:
        // Claims a hit whatever the segment is, so a visit depends only on what the group lets
        // through.
        void pick(const CVector3f&, const CVector3f&, bool) override
        {
            ++visits;
            sceneQueries().pickResult = this;
        }
        int visits = 0;
    };
    JPtr<JGroup> group = makeJ<JGroup>();
    group->setBounds(CBoundingBoxf({0, 0, 0}, {1, 1, 1}));
    // Mask 2 of a new node is 0, so the group needs this bit to answer the pick mask of 1 set
    // below. Flag 1 keeps the change to the group.
    group->setMask(2, 1, 0, 1);
    JPtr<Target> first = makeJ<Target>(), second = makeJ<Target>();
    group->addChild(first.get());
    group->addChild(second.get());
    sceneQueries().pickMask = 1;
    group->pick({-2, 5, 0.5f}, {2, 5, 0.5f}, true);
    EXPECT_EQ(first->visits, 0);
    EXPECT_EQ(sceneQueries().pickResult, nullptr);
    group->pick({-2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true); // crosses the box: first hit wins
    EXPECT_EQ(sceneQueries().pickResult, first.get());
    // The first child stored a result, and that ends the walk before the second is asked.
    EXPECT_EQ(second->visits, 0);
    // This segment crosses no face of the box, so a test for face crossings alone would miss it.
    group->pick({0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, true); // starts inside the box
    EXPECT_EQ(first->visits, 2);
    group->pick({-2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, false);
    // The segment is the one that hit before. With the last argument false the pick ends without a
    // result, and the result of the previous pick does not remain either.
    EXPECT_EQ(sceneQueries().pickResult, nullptr);
    // The pick mask is shared state, so it goes back to 0 for later tests.
    sceneQueries().pickMask = 0;
}

TEST_F(GroupTest, ContainsPointTestsTheBoxInTheGroupsFrame)
{
    class Everywhere : public JNode {
    public:
        // Contains every point, so the group's box alone decides the answer.
        int containsPoint(const CVector3f&) override { return 1; }
    };
    JPtr<JGroup> group = makeJ<JGroup>();
    group->setTransform(CMatrix::translation(10, 0, 0));
    group->setBounds(CBoundingBoxf({0, 0, 0}, {1, 1, 1}));
    // The temporary pointer is gone after this statement; the group's own reference keeps the node
    // alive.
    group->addChild(makeJ<Everywhere>().get());
    // The point is taken into the group's frame first: 10.5 - 10 = 0.5 is inside the box, while
    // 0.5 - 10 = -9.5 in the next check is outside.
    EXPECT_EQ(group->containsPoint({10.5f, 0.5f, 0.5f}), 1);
    EXPECT_EQ(group->containsPoint({0.5f, 0.5f, 0.5f}), 0);
}

TEST_F(GroupTest, ComputeBoundsTransformsChildrenWithTheirOwnMatrix)
{
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<ProbeNode> moved = probe(*group);
    moved->setTransform(CMatrix::translation(5, 0, 0));
    moved->points = {{0, 0, 0}, {1, 1, 1}};
    JPtr<ProbeNode> inPlace = probe(*group);
    inPlace->points = {{-1, 0, 0}};
    probe(*group); // no geometry
    CBoundingBoxf box;
    group->computeBounds(box);
    // The moved child covers x from 5 to 6 and the other one adds x = -1, so the union runs from
    // -1 to 6 in x and from 0 to 1 in y and z.
    EXPECT_EQ(box, CBoundingBoxf({-1, 0, 0}, {6, 1, 1}));

    JPtr<JGroup> nothing = makeJ<JGroup>();
    probe(*nothing)->setTransform(CMatrix::translation(1, 0, 0));
    CBoundingBoxf untouched({0, 0, 0}, {1, 1, 1});
    // Without any geometry below it, the group leaves the caller's box as it was; the child's
    // transform alone adds no point.
    nothing->computeBounds(untouched);
    EXPECT_EQ(untouched, CBoundingBoxf({0, 0, 0}, {1, 1, 1}));
}

TEST_F(GroupTest, AGroupCannotBecomeItsOwnDescendant)
{
    JPtr<JGroup> a = makeJ<JGroup>(), b = makeJ<JGroup>(), c = makeJ<JGroup>();
    a->addChild(b.get());
    b->addChild(c.get());
    EXPECT_THROW(a->addChild(a.get()), std::invalid_argument);
    // The chain is a, b, c, so putting a below c would close a loop through two levels. The check
    // therefore has to look further than the direct parent.
    EXPECT_THROW(c->addChild(a.get()), std::invalid_argument);
    EXPECT_THROW(c->appendChild(JPtr<JNode>(b.get())), std::invalid_argument);
    EXPECT_THROW(a->appendChild(JPtr<JNode>()), std::invalid_argument);
    // A refused child leaves no trace: the list did not grow, and a got no parent.
    EXPECT_EQ(c->getNumChildren(), 0u);
    EXPECT_EQ(a->getParent(), nullptr);
    a->addChild(c.get()); // shared again lower down is fine: no cycle
    EXPECT_EQ(a->getNumChildren(), 2u);
}

TEST_F(GroupTest, ChildIndicesAreChecked)
{
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<JNode> n = makeJ<JNode>();
    EXPECT_THROW(group->removeChildAt(0), std::out_of_range);
    // Removing a node that is not a child is no error and gives -1, unlike a bad index, which
    // throws. A successful removal gives the index the child had.
    EXPECT_EQ(group->removeChild(n.get()), -1);
    group->addChild(n.get());
    EXPECT_EQ(group->indexOfChild(n.get()), 0);
    EXPECT_EQ(group->removeChild(n.get()), 0);
    EXPECT_EQ(n->getParent(), nullptr);
}

TEST_F(GroupTest, CloneCopiesANodeReachedTwiceOnce)
{
    JPtr<JGroup> root = makeJ<JGroup>(), left = makeJ<JGroup>(), right = makeJ<JGroup>();
    root->addChild(left.get());
    root->addChild(right.get());
    JPtr<ProbeNode> shared = makeJ<ProbeNode>("shared");
    left->addChild(shared.get());
    right->addChild(shared.get());
    root->setBounds(CBoundingBoxf({0, 0, 0}, {2, 2, 2}));
    JPtr<JGroup> copy = static_pointer_cast<JGroup>(root->clone());
    auto* l = static_cast<JGroup*>(copy->getChild(0));
    auto* r = static_cast<JGroup*>(copy->getChild(1));
    EXPECT_NE(l, left.get());
    // Both copied groups must hold the same copy, so the clone keeps the shape of the graph and
    // does not turn the shared child into two.
    EXPECT_EQ(l->getChild(0), r->getChild(0));
    EXPECT_NE(l->getChild(0), shared.get());
    EXPECT_EQ(l->getParent(), copy.get());
    EXPECT_EQ(copy->getBounds(), CBoundingBoxf({0, 0, 0}, {2, 2, 2}));
    // The box is equal but held in a separate value object, so a change to the bounds of the copy
    // does not reach the original.
    EXPECT_NE(copy->getBoundsValue(), root->getBoundsValue());
    EXPECT_NE(copy->getHandler(), nullptr);
}

namespace {

// A node that refers to other nodes, as a skinned model refers to its bones.
class JPointingNode : public JNode {
public:
    JPointingNode() = default;
    // cloneNodeReference gives the clone for a target inside the cloned subtree, the original for
    // one outside it, and null for null. The map carries what has been cloned so far in this pass.
    JPointingNode(const JPointingNode& source, CloneMap* map) : JNode(source, map)
    {
        for (const JPtr<JNode>& target : source.targets)
            targets.push_back(cloneNodeReference(target.get(), map));
    }
    TK3D_SCENE_CLONE(JPointingNode)
    std::vector<JPtr<JNode>> targets;
};

} // namespace

TEST_F(GroupTest, CloneReferencesNodesOfTheClonedSubtreeByTheirClones)
{
    // The pointing node comes first, so the clone of the node it points to is made on its request.
    JPtr<JGroup> root = makeJ<JGroup>(), limb = makeJ<JGroup>();
    JPtr<JPointingNode> pointer = makeJ<JPointingNode>();
    JPtr<JNode> bone = makeJ<JNode>(), outside = makeJ<JNode>();
    root->addChild(pointer.get());
    root->addChild(limb.get());
    limb->addChild(bone.get());
    pointer->targets = {bone, outside, nullptr};

    JPtr<JGroup> copy = static_pointer_cast<JGroup>(root->clone());
    auto* pointerCopy = static_cast<JPointingNode*>(copy->getChild(0));
    JNode* boneCopy = static_cast<JGroup*>(copy->getChild(1))->getChild(0);
    EXPECT_NE(boneCopy, bone.get());
    // The bone's clone was first asked for through the pointer, and the limb's copy must then use
    // that same clone instead of making a second.
    EXPECT_EQ(pointerCopy->targets[0].get(), boneCopy);
    // Although its clone was made early, the bone ends up with the copied limb as its parent.
    EXPECT_EQ(boneCopy->getParent(), copy->getChild(1));
    EXPECT_EQ(pointerCopy->targets[1], outside) << "outside the cloned subtree";
    EXPECT_EQ(pointerCopy->targets[2], nullptr);

    // Cloned alone, the pointing node keeps its targets.
    JPtr<JPointingNode> alone = static_pointer_cast<JPointingNode>(pointer->clone());
    // With the pointing node as the root of the clone, the bone is outside the cloned subtree, so
    // the reference stays on the original.
    EXPECT_EQ(alone->targets[0], bone);
}

TEST_F(GroupTest, DestroyedGroupReleasesItsChildrenParentLinks)
{
    JPtr<JNode> child = makeJ<JNode>();
    {
        JPtr<JGroup> group = makeJ<JGroup>();
        group->setTransform(CMatrix::translation(1, 0, 0));
        group->addChild(child.get());
        child->setTransform(CMatrix());
        // Reading the matrix fills the child's cache with the group's placement, which the check
        // after the block needs.
        EXPECT_EQ(child->getWorldMatrix(), CMatrix::translation(1, 0, 0));
    }
    // The child outlives its group. The group's end must clear the parent pointer, which would
    // otherwise dangle, and also drop the cached matrix that still holds the shift by 1.
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_TRUE(child->getWorldMatrix().isIdentity());
}

TEST_F(GroupTest, ContextReachesChildrenAddedLater)
{
    int context = 0;
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<JNode> early = makeJ<JNode>(), late = makeJ<JNode>();
    group->addChild(early.get());
    group->setContext(&context);
    group->addChild(late.get());
    EXPECT_EQ(early->getContext(), &context);
    EXPECT_EQ(late->getContext(), &context);
    group->removeChild(late.get());
    // A node taken out of the group loses the context it got from it, so it keeps no pointer to
    // something it no longer belongs to.
    EXPECT_EQ(late->getContext(), nullptr);
    group->clearContext();
    EXPECT_EQ(early->getContext(), nullptr);
}

TEST_F(GroupTest, CollisionQueryOrsTheChildrenAndUsesTheCollisionService)
{
    class Collider : public JNode {
    public:
        explicit Collider(int answer) : answer(answer) {}
        int collidesWith(JNode*) override
        {
            ++asked;
            return answer;
        }
        void flushPending() override { ++flushes; }
        int answer, asked = 0, flushes = 0;
    };
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<Collider> a = makeJ<Collider>(0), b = makeJ<Collider>(4);
    group->addChild(a.get());
    group->addChild(b.get());
    JPtr<Collider> other = makeJ<Collider>(0);
    // Both children are asked, and 0 | 4 gives 4.
    EXPECT_EQ(group->collidesWith(other.get()), 4);
    EXPECT_EQ(a->asked, 1);
    EXPECT_EQ(other->flushes, 0); // no bounds: nothing to flush

    // With bounds, `other` must answer the event mask and lie in the box; outside an event
    // dispatch the event mask is 0, so nothing is visited.
    group->setBounds(CBoundingBoxf({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(group->collidesWith(other.get()), 0);
    EXPECT_EQ(a->asked, 1);
    EXPECT_EQ(sceneQueries().queryPolytope.get(), nullptr);
}

TEST_F(GroupTest, FlushPendingRunsThePendingNodesOnce)
{
    class Pending : public JNode {
    public:
        void flushPending() override { ++flushes; }
        int flushes = 0;
    };
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<Pending> p = makeJ<Pending>();
    group->pendingList().push_back(p.get());
    group->flushPending();
    // The first flush used up the list, so the second finds nothing to run.
    group->flushPending();
    EXPECT_EQ(p->flushes, 1);
}

// A group with a transform, validated while its own parent is changed too: its children take it as
// their frame, not the frame it had before its validation finished.
TEST_F(GroupTest, ChildrenAreValidatedAfterTheirGroupWhenValidationStartsInTheMiddle)
{
    JPtr<JGroup> outer = makeJ<JGroup>();
    JPtr<JGroup> placed = makeJ<JGroup>();
    placed->setTransform(CMatrix::translation(1, 2, 3));
    JPtr<JNode> child = makeJ<JNode>();
    placed->addChild(child.get());
    outer->addChild(placed.get());
    // Validation starts at `placed` and not at the root, while `outer` is still marked as changed
    // too.
    placed->validateIfChanged();
    EXPECT_EQ(child->getFrameNode(), placed.get());
    // Row 3 of the matrix holds the translation, so column 1 is the y shift of 2.
    EXPECT_FLOAT_EQ(child->getWorldMatrix()(3, 1), 2);
}

TEST_F(GroupTest, SetChangedReachesEveryChild)
{
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<ProbeNode> a = probe(*group), b = probe(*group);
    // New nodes start as changed, so the flag is cleared first; only then does setting it show an
    // effect.
    group->setChanged(false);
    EXPECT_FALSE(a->isChanged());
    EXPECT_FALSE(b->isChanged());
    group->setChanged(true);
    EXPECT_TRUE(a->isChanged());
    EXPECT_TRUE(b->isChanged());
}

TEST(SectorGroups, ASectorIsItsOwnContextAndSoIsItsClone)
{
    JPtr<JSector> sector = makeJ<JSector>();
    JPtr<JGroup> inner = makeJ<JGroup>();
    JPtr<JNode> leaf = makeJ<JNode>();
    inner->addChild(leaf.get());
    sector->addChild(inner.get());
    EXPECT_EQ(sector->getContext(), sector.get());
    // The leaf joined `inner` before `inner` joined the sector, so the context has to travel down
    // through a subtree that already exists.
    EXPECT_EQ(leaf->getContext(), sector.get());

    // The new pointer takes its reference before the temporary returned by clone() ends with this
    // statement.
    const JPtr<JSector> copy(static_cast<JSector*>(sector->clone().get()));
    EXPECT_EQ(copy->getContext(), copy.get());
    const JNode* copiedLeaf = static_cast<JGroup*>(copy->getChild(0))->getChild(0);
    // The copied leaf must point to the copied sector; a context taken over from the source would
    // tie the two trees together.
    EXPECT_EQ(copiedLeaf->getContext(), copy.get());
    EXPECT_EQ(leaf->getContext(), sector.get());
}

TEST(SectorGroups, ALevelOfDetailGroupKeepsItsOwnEntries)
{
    const uint32_t entries[] = {10, 20, 40};
    JPtr<JLODGroup> group = makeJ<JLODGroup>(entries, 3);
    group->addChild(makeJ<JNode>().get());
    EXPECT_EQ(group->entries(), (std::vector<uint32_t>{10, 20, 40}));
    EXPECT_TRUE(makeJ<JLODGroup>()->entries().empty());

    const JPtr<JLODGroup> copy(static_cast<JLODGroup*>(group->clone().get()));
    // Changing the original after the clone shows that the copy has its own list of entries.
    group->entries()[0] = 5;
    group->entries().push_back(80);
    EXPECT_EQ(copy->entries(), (std::vector<uint32_t>{10, 20, 40}));
    EXPECT_EQ(copy->getNumChildren(), 1u);
}

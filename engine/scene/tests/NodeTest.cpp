/*
 * Checks the state a scene node keeps and how changes to it spread. Transforms, masks and flags
 * are held in value objects that several nodes can share, so writing through one node replaces a
 * shared object by a private one. A change to the value itself reaches the nodes that use it and
 * makes their cached matrices stale. Reading the frame or a matrix brings a node up to date, so
 * several tests do that first and then check what a later change marks. The last tests cover event
 * handlers and the links made by cloning.
 */
#include "engine/scene/Node.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/scene/Group.h"
#include "engine/scene/SceneQueries.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;

namespace {

using Testing::expectMatrixNear;

JPtr<JValue<CMatrix>> matrixValue(const CMatrix& m)
{
    return makeJ<JValue<CMatrix>>(m);
}

// A matrix set this way ends up in a value private to the node, unlike a value object passed to
// the constructor, which stays shared.
JPtr<JNode> nodeWith(const CMatrix& m)
{
    JPtr<JNode> n = makeJ<JNode>();
    n->setTransform(m);
    return n;
}


} // namespace

TEST(Node, DefaultsOfANewNode)
{
    JPtr<JNode> n = makeJ<JNode>();
    EXPECT_TRUE(n->isChanged());
    EXPECT_TRUE(n->isVisible());
    EXPECT_TRUE(n->isActive());
    EXPECT_FALSE(n->hasTransform());
    EXPECT_EQ(n->getMask(0), 0u);
    EXPECT_EQ(n->getMask(1), 0xFFFFFFFFu);
    // Mask 2 decides which events a node answers, so a new node answers none until this is set.
    EXPECT_EQ(n->getMask(2), 0u);
    EXPECT_EQ(n->getMask(3), 0xFFFFFFFFu);
    EXPECT_EQ(n->getFrameNode(), nullptr);
    EXPECT_TRUE(n->getWorldMatrix().isIdentity());
}

TEST(Node, SetTransformOnASharedTransformCopiesOnWrite)
{
    JPtr<JValue<CMatrix>> shared = matrixValue(CMatrix::translation(1, 0, 0));
    JPtr<JNode> a = makeJ<JNode>(shared.get()), b = makeJ<JNode>(shared.get());
    // Validates the node, which clears the changed flag; the check below then sees only the effect
    // of setTransform.
    a->getFrameNode();
    a->setTransform(CMatrix::translation(5, 0, 0));
    EXPECT_TRUE(a->isChanged()); // replacing a shared object is a structural change
    EXPECT_FALSE(a->isTransformShared());
    EXPECT_EQ(shared->getValue(), CMatrix::translation(1, 0, 0));
    EXPECT_EQ(b->getTransform(), CMatrix::translation(1, 0, 0));
    EXPECT_EQ(a->getTransform(), CMatrix::translation(5, 0, 0));

    // Keeps the address of the private value, to show that the next write reuses the object
    // instead of replacing it.
    JAbstractValue<CMatrix>* own = a->getTransformValue();
    a->getFrameNode();
    a->setTransform(CMatrix::translation(6, 0, 0)); // private now: in place, no structural change
    EXPECT_EQ(a->getTransformValue(), own);
    EXPECT_FALSE(a->isChanged());
    EXPECT_EQ(a->getWorldMatrix(), CMatrix::translation(6, 0, 0));
}

TEST(Node, AncestorChangeInvalidatesOnlyTheMatrixCaches)
{
    JPtr<JGroup> root = makeJ<JGroup>();
    root->setTransform(CMatrix::translation(1, 0, 0));
    JPtr<JGroup> middle = makeJ<JGroup>(); // no transform: shares the root's frame
    JPtr<JNode> leaf = nodeWith(CMatrix::translation(0, 2, 0));
    root->addChild(middle.get());
    middle->addChild(leaf.get());
    EXPECT_EQ(leaf->getWorldMatrix(), CMatrix::translation(1, 2, 0));
    EXPECT_EQ(middle->getFrameNode(), root.get());
    EXPECT_EQ(leaf->getParentFrame(), root.get());

    root->setTransform(CMatrix::translation(3, 0, 0));
    // Moving the root leaves the structure as it was, so the leaf needs no new validation. Its two
    // matrix caches are dropped and rebuilt on the next read: 0 + 3 in x and 2 + 0 in y.
    EXPECT_FALSE(leaf->isChanged());
    EXPECT_FALSE(leaf->worldCache().isValid());
    EXPECT_FALSE(leaf->inverseWorldCache().isValid());
    EXPECT_EQ(leaf->getWorldMatrix(), CMatrix::translation(3, 2, 0));
    expectMatrixNear(leaf->getInverseWorldMatrix(), CMatrix::translation(-3, -2, 0), 1e-5f);
}

TEST(Node, AnimatedTransformInvalidatesTheWorldCache)
{
    JPtr<JValue<CMatrix>> animated = matrixValue(CMatrix::translation(1, 0, 0));
    JPtr<JNode> n = makeJ<JNode>(animated.get());
    EXPECT_EQ(n->getWorldMatrix(), CMatrix::translation(1, 0, 0));
    // The value is changed directly and not through the node, so the node learns of it only
    // through its link as a dependant.
    animated->setValue(CMatrix::translation(2, 0, 0));
    EXPECT_FALSE(n->worldCache().isValid());
    EXPECT_EQ(n->getWorldMatrix(), CMatrix::translation(2, 0, 0));
}

TEST(Node, RebindingTheTransformUnlinksTheOldValue)
{
    JPtr<JValue<CMatrix>> first = matrixValue(CMatrix()), second = matrixValue(CMatrix::scaling(2, 2, 2));
    JPtr<JNode> n = makeJ<JNode>(first.get());
    // Reading the matrix validates the node, after which it is listed as a dependant of its
    // transform value.
    n->getWorldMatrix();
    EXPECT_EQ(first->dependants().size(), 1u);
    n->setTransformValue(second.get());
    // A link left behind would let the old value go on notifying a node that no longer uses it.
    EXPECT_TRUE(first->dependants().empty());
    EXPECT_EQ(n->getWorldMatrix(), CMatrix::scaling(2, 2, 2));
    n.reset();
    // Destroying the node must unlink it as well, or the value, which lives on, would keep a
    // pointer to a dead node.
    EXPECT_TRUE(second->dependants().empty());
}

TEST(Node, NullValueObjectsReadAsTheDefaults)
{
    JPtr<JNode> n = makeJ<JNode>();
    n->setVisibleValue(nullptr);
    n->setActiveValue(nullptr);
    n->setMaskValue(2, nullptr, 1);
    n->setVelocityValue(nullptr);
    EXPECT_TRUE(n->isVisible());
    EXPECT_TRUE(n->isActive());
    EXPECT_EQ(n->getMask(2), 0u);
    EXPECT_EQ(n->getVelocity(), CVector3f());
    n->setMask(2, 4, 1, 1); // a missing mask object is replaced by a private one
    EXPECT_EQ(n->getMask(2), 4u);
}

TEST(Node, MaskOperations)
{
    // Operation 0 assigns, 1 is OR, 2 is AND and 3 is XOR; 7 stands for an unknown operation,
    // which leaves the mask alone. For example, 0xF0 AND 0x3C is 0x30, and 0xF0 XOR 0x3C is 0xCC.
    struct Case {
        int op;
        unsigned long start, value, expected;
    };
    const Case cases[] = {{0, 0xF0, 0x0F, 0x0F},
                          {1, 0xF0, 0x0F, 0xFF},
                          {2, 0xF0, 0x3C, 0x30},
                          {3, 0xF0, 0x3C, 0xCC},
                          {7, 0xF0, 0x0F, 0xF0}};
    for (const Case& c : cases) {
        JPtr<JNode> n = makeJ<JNode>();
        n->setMask(0, c.start, 0, 1);
        n->setMask(0, c.value, c.op, 1);
        EXPECT_EQ(n->getMask(0), c.expected) << "op " << c.op;
    }
}

TEST(Node, MaskClimbsToEveryAncestor)
{
    JPtr<JGroup> root = makeJ<JGroup>(), middle = makeJ<JGroup>();
    JPtr<JNode> leaf = makeJ<JNode>(), sibling = makeJ<JNode>();
    root->addChild(middle.get());
    middle->addChild(leaf.get());
    middle->addChild(sibling.get());
    // Flags 5 combine the node itself (1) with its ancestors (4). The climb goes from parent to
    // parent and not back down, so the sibling keeps 0.
    leaf->setMask(2, 0x10, 1, 5);
    EXPECT_EQ(leaf->getMask(2), 0x10u);
    EXPECT_EQ(middle->getMask(2), 0x10u);
    EXPECT_EQ(root->getMask(2), 0x10u);
    EXPECT_EQ(sibling->getMask(2), 0u);
}

TEST(Node, SharedMaskIsReplacedNotWritten)
{
    JPtr<JValue<unsigned long>> shared = makeJ<JValue<unsigned long>>(1ul);
    JPtr<JNode> a = makeJ<JNode>(), b = makeJ<JNode>();
    a->setMaskValue(2, shared.get(), 1);
    b->setMaskValue(2, shared.get(), 1);
    EXPECT_TRUE(a->isMaskShared(2));
    a->setMask(2, 2, 1, 1);
    // The old shared value 1 is combined with 2 to give 3, and the result goes into a new value of
    // a's own.
    EXPECT_EQ(a->getMask(2), 3u);
    EXPECT_EQ(b->getMask(2), 1u);
    EXPECT_EQ(shared->getValue(), 1ul);
}

TEST(Node, MaskIndicesOutsideZeroToThreeAreRefused)
{
    JPtr<JNode> n = makeJ<JNode>();
    // Covers a negative index, the first one past the end and one far beyond it. A null value
    // object is fine for a valid index, so the throw comes from the index.
    for (int index : {-1, 4, 100}) {
        EXPECT_THROW(n->setMask(index, 1, 0, 1), std::out_of_range);
        EXPECT_THROW(n->setMaskValue(index, nullptr, 1), std::out_of_range);
        EXPECT_THROW(n->getMask(index), std::out_of_range);
    }
}

TEST(Node, ClonedPrivateTransformHoldsTheEvaluatedMatrix)
{
    JPtr<JNode> source = nodeWith(CMatrix::translation(1, 2, 3));
    source->setName("ball");
    JPtr<JNode> copy = static_pointer_cast<JNode>(source->clone());
    EXPECT_FALSE(copy->isTransformShared());
    EXPECT_NE(copy->getTransformValue(), source->getTransformValue());
    EXPECT_EQ(copy->getTransform(), CMatrix::translation(1, 2, 3));
    EXPECT_EQ(copy->getName(), "ball");
    // A clone starts outside the graph, even when its source has a parent.
    EXPECT_EQ(copy->getParent(), nullptr);
}

TEST(Node, ClonedSharedTransformIsShared)
{
    JPtr<JValue<CMatrix>> shared = matrixValue(CMatrix::translation(1, 0, 0));
    JPtr<JNode> source = makeJ<JNode>(shared.get());
    JPtr<JNode> copy = static_pointer_cast<JNode>(source->clone());
    // A shared value is taken over and not copied, so whatever drives it moves the source and the
    // clone together.
    EXPECT_EQ(copy->getTransformValue(), shared.get());
    EXPECT_TRUE(copy->isTransformShared());
}

TEST(Node, SharedMaskMarkedForDuplicationIsCopiedPerNode)
{
    JPtr<JValue<unsigned long>> mask = makeJ<JValue<unsigned long>>(7ul);
    // This flag on the value overrides the sharing: each cloned node gets its own copy, even when
    // the nodes had one value in common before.
    mask->setDuplicateOnClone(true);
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<JNode> a = makeJ<JNode>(), b = makeJ<JNode>();
    a->setMaskValue(1, mask.get(), 1);
    b->setMaskValue(1, mask.get(), 1);
    group->addChild(a.get());
    group->addChild(b.get());
    JPtr<JGroup> copy = static_pointer_cast<JGroup>(group->clone());
    JAbstractValue<unsigned long>* ma = copy->getChild(0)->getMaskValue(1);
    JAbstractValue<unsigned long>* mb = copy->getChild(1)->getMaskValue(1);
    EXPECT_NE(ma, mask.get());
    EXPECT_NE(ma, mb);
    EXPECT_EQ(ma->getValue(), 7ul);
}

TEST(Node, RelativeTransforms)
{
    JPtr<JGroup> root = makeJ<JGroup>();
    root->setTransform(CMatrix::translation(1, 0, 0));
    JPtr<JNode> a = makeJ<JNode>(), b = makeJ<JNode>();
    JPtr<JNode> c = nodeWith(CMatrix::translation(0, 1, 0));
    root->addChild(a.get());
    root->addChild(b.get());
    root->addChild(c.get());
    // Neither node has a transform, so both use the root's frame and its shift by 1 cancels out.
    EXPECT_TRUE(JNode::relativeTransform(a.get(), b.get()).isIdentity()); // same frame
    expectMatrixNear(JNode::relativeTransform(c.get(), a.get()), CMatrix::translation(0, 1, 0), 1e-5f);
    // Null stands for world space, so the root's shift is added: (1, 0, 0) + (0, 1, 0). Swapping
    // the arguments gives the inverse.
    expectMatrixNear(JNode::relativeTransform(c.get(), nullptr), CMatrix::translation(1, 1, 0), 1e-5f);
    expectMatrixNear(JNode::relativeTransform(nullptr, c.get()), CMatrix::translation(-1, -1, 0), 1e-5f);
    EXPECT_TRUE(JNode::relativeTransform(nullptr, nullptr).isIdentity());

    EXPECT_EQ(JNode::getNodePositionIn(c.get(), nullptr), CVector3f(1, 1, 0));
    EXPECT_EQ(JNode::getNodePositionIn(c.get(), a.get()), CVector3f(0, 1, 0));
    EXPECT_EQ(JNode::getNodePositionIn(a.get(), c.get()), CVector3f(0, -1, 0));
    EXPECT_EQ(JNode::getNodePositionIn(a.get(), b.get()), CVector3f(0, 0, 0));              // one frame
    EXPECT_EQ(JNode::getNodePositionIn(makeJ<JNode>().get(), nullptr), CVector3f(0, 0, 0)); // no frame
}

TEST(Node, ZeroScaleInverseStaysFinite)
{
    // A scaling by zero has determinant 0, and dividing by it would fill the inverse with
    // infinities or NaN.
    JPtr<JNode> n = nodeWith(CMatrix::scaling(0, 0, 0));
    const CMatrix& inverse = n->getInverseWorldMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(std::isfinite(inverse(r, c)));
}

namespace {

class HandlerNode : public JNode {
public:
    HandlerNode() { setHandler(static_cast<Handler>(&HandlerNode::onEvent)); }
    int onEvent()
    {
        ++calls;
        return 42;
    }
    int calls = 0;
};

} // namespace

TEST(Node, FireHandler)
{
    JPtr<JNode> plain = makeJ<JNode>();
    plain->setMaskValue(2, nullptr, 1);
    // Without a handler the answer is 0, which also means "not handled".
    EXPECT_EQ(plain->fireHandler(), 0);

    JPtr<HandlerNode> n = makeJ<HandlerNode>();
    EXPECT_EQ(n->fireHandler(), 42);                   // no dispatch running: mask not consulted
    EXPECT_EQ(dispatchEvent(n.get(), 0x4, {}, {}), 0); // mask 2 is 0
    n->setMask(2, 0x4, 0, 1);
    EXPECT_EQ(dispatchEvent(n.get(), 0x4, {}, {}), 42);
    // The direct call and the second dispatch ran the handler; the dispatch refused by the mask
    // did not.
    EXPECT_EQ(n->calls, 2);
    // The dispatch puts the event mask back to 0, the state in which no dispatch is running.
    EXPECT_EQ(sceneQueries().eventMask, 0u);
}

TEST(Node, CloneLinksTheClonedNodeToItsClonedLights)
{
    // Static, so that the lambda can use it without a capture; it is cleared first because it
    // outlives one run of the test.
    static std::vector<std::pair<JNode*, JNode*>> links;
    links.clear();
    CSceneServices saved = sceneServices();
    sceneServices().addLitNode = [](JNode* light, JNode* node) { links.emplace_back(light, node); };
    JPtr<JNode> light = makeJ<JNode>(); // any node stands in for a light here
    JPtr<JNode> lit = makeJ<JNode>();
    lit->lights().insert(light.get());
    // Both clones must use the same map: it is what connects the copied node to the copy of its
    // light, as the two are cloned in separate calls.
    CloneMap map;
    JPtr<JSceneGraphObject> lightCopy = light->clone(&map);
    JPtr<JSceneGraphObject> litCopy = lit->clone(&map);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].first, lightCopy.get());
    EXPECT_EQ(links[0].second, litCopy.get());
    sceneServices() = saved;
}

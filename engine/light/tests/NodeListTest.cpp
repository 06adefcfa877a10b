// Node lists that forget destroyed nodes.
#include <gtest/gtest.h>

#include "engine/light/NodeList.h"
#include "engine/scene/tests/Probes.h"

using namespace Tk3D;
using Tk3D::Testing::Watched;

TEST(NodeList, AddsOnceAndSkipsNull)
{
    JPtr<CNodeList> list = makeJ<CNodeList>();
    JPtr<JNode> a = makeJ<JNode>();
    // add reports whether the list grew: true for a new node, false for a duplicate or null.
    EXPECT_TRUE(list->add(a.get()));
    EXPECT_FALSE(list->add(a.get()));
    EXPECT_FALSE(list->add(nullptr));
    EXPECT_EQ(list->size(), 1u);
    EXPECT_TRUE(list->contains(a.get()));
    EXPECT_FALSE(list->contains(nullptr));
    // The first remove finds the single entry; the second finds none, which also shows that the
    // repeated add left no hidden duplicate.
    EXPECT_EQ(list->remove(a.get()), 1u);
    EXPECT_EQ(list->remove(a.get()), 0u);
}

TEST(NodeList, DestroyedNodeLeavesEveryList)
{
    JPtr<CNodeList> first = makeJ<CNodeList>(), second = makeJ<CNodeList>();
    JPtr<JNode> kept = makeJ<JNode>();
    JPtr<JNode> dropped = makeJ<JNode>();
    first->add(kept.get());
    first->add(dropped.get());
    second->add(dropped.get());
    // Releases the last reference. Both lists hold plain pointers, so the node must leave each of
    // them as it dies.
    dropped = nullptr;
    EXPECT_EQ(first->nodes(), std::vector<JNode*>{kept.get()});
    EXPECT_TRUE(second->empty());
}

TEST(NodeList, ListGoesBeforeItsNodes)
{
    bool nodeGone = false;
    JPtr<JNode> node = makeJ<Watched<JNode>>(&nodeGone);
    {
        JPtr<CNodeList> list = makeJ<CNodeList>();
        list->add(node.get());
    }
    EXPECT_FALSE(nodeGone); // a list does not hold its nodes
    // The node no longer names the list it was in: destroying it touches nothing that is gone.
    node = nullptr;
    EXPECT_TRUE(nodeGone);
}

TEST(NodeList, NodesAreNeverMarkedChangedByTheList)
{
    JPtr<CNodeList> list = makeJ<CNodeList>();
    JPtr<JNode> node = makeJ<JNode>();
    // The node is validated first so that it starts out unchanged; otherwise the final check could
    // not tell whether the list had marked it.
    node->validateIfChanged();
    list->add(node.get());
    // Both calls alter only the list's own state. Passing them on would make member nodes
    // revalidate for no change of their own.
    list->setChanged(false);
    list->invalidate();
    EXPECT_FALSE(node->isChanged());
}

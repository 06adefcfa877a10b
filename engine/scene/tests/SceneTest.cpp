/*
 * Checks what a cloned scene shares with its source, how names are looked up, and how paths extend
 * a bounding box. The clone tests put objects from inside and outside the hierarchy into the
 * scene's named tables and compare pointers afterwards: an entry follows an object that the same
 * operation copied and otherwise keeps the source's object. The lookup tests cover letter case,
 * null entries and a wrong target type. The path tests feed points into one box over several
 * calls.
 */
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include "engine/scene/Camera.h"
#include "engine/scene/Path3D.h"

using namespace Tk3D;

namespace {

// A named component standing in for texture maps and materials.
class Component : public JNodeComponent {
public:
    Component() = default;
    Component(const Component& s, CloneMap* m) : JNodeComponent(s, m) {}
    TK3D_SCENE_CLONE(Component)
};

} // namespace

TEST(Scene, CloneCopiesTheHierarchyAndSharesWhatLiesOutsideIt)
{
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JNode> door = makeJ<JNode>();
    JPtr<JNode> outside = makeJ<JNode>();
    // This makes door part of the hierarchy, so it gets copied. The other node is named by the
    // tables alone and stays shared.
    scene->addChild(door.get());
    scene->namedNodes["Door"] = door;
    scene->namedNodes["Lamp"] = outside;
    scene->nodeSets["balls"].insert(door.get());
    scene->nodeSets["balls"].insert(outside.get());
    JPtr<Component> material = makeJ<Component>();
    scene->namedMaterials["felt"] = material;
    JPtr<JValue<float>> time = makeJ<JValue<float>>(2.0f);
    scene->time = time;
    scene->namedAnimations["break"] = {1.0f, 2.5f};
    scene->text = "table";
    scene->animationObjects.push_back({makeJ<JValue<CVector3f>>(), nullptr, nullptr, nullptr});

    JPtr<JScene> copy = static_pointer_cast<JScene>(scene->clone());
    JNode* copiedDoor = copy->getNamedNode("door");
    EXPECT_NE(copiedDoor, door.get());
    // The table must name the copied child; an entry still pointing at the source's door would let
    // work on the copy change the original scene.
    EXPECT_EQ(copiedDoor, copy->getChild(0));
    EXPECT_EQ(scene->getNamedNode("DOOR"), door.get());
    EXPECT_EQ(copy->getNamedNode("lamp"), outside.get());
    EXPECT_EQ(copy->namedMaterials["felt"].get(), material.get());
    EXPECT_EQ(copy->time.get(), time.get());
    // The key was stored in lower case. Had it not matched, operator[] would have added a fresh
    // entry and the end would not be 2.5.
    EXPECT_EQ(copy->namedAnimations["BREAK"].end, 2.5f);
    EXPECT_EQ(copy->text, "table");
    ASSERT_EQ(copy->animationObjects.size(), 1u);
    EXPECT_EQ(copy->animationObjects[0].vector0.get(), scene->animationObjects[0].vector0.get());
    // One set now mixes a copied node with a shared one, so members are translated one by one.
    const CNodeSet& balls = copy->nodeSets["balls"];
    ASSERT_EQ(balls.size(), 2u);
    EXPECT_EQ(balls.begin()->get(), copiedDoor); // insertion order is kept
    EXPECT_EQ((balls.begin() + 1)->get(), outside.get());
}

TEST(Scene, ComponentsCopiedInTheSameOperationAreNamedByTheirCopy)
{
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JValue<float>> time = makeJ<JValue<float>>(1.0f);
    time->setDuplicateOnClone(true);
    JPtr<JNode> node = makeJ<JNode>();
    node->setVisibleValue(nullptr);
    scene->addChild(node.get());
    JPtr<JValue<CMatrix>> transform = makeJ<JValue<CMatrix>>();
    // Both values carry the duplicate flag. The difference is the way they are reached: transform
    // hangs on a child node, while time is named by the scene itself.
    transform->setDuplicateOnClone(true);
    node->setTransformValue(transform.get());
    scene->namedTextureMaps["t"] = transform; // any scene-graph object will do
    scene->time = time;
    JPtr<JScene> copy = static_pointer_cast<JScene>(scene->clone());
    // The table entry resolves to the copy made for the child node, so the two places still name
    // one object, as in the source.
    EXPECT_EQ(copy->namedTextureMaps["t"].get(), copy->getChild(0)->getTransformValue());
    EXPECT_NE(copy->namedTextureMaps["t"].get(), transform.get());
    EXPECT_EQ(copy->time.get(), time.get()); // not reached by the hierarchy: shared
}

TEST(Scene, CloneWithAMapThatHoldsTheSceneReturnsThatCopy)
{
    JPtr<JScene> scene = makeJ<JScene>();
    CloneMap map;
    // The first call records its copy in the map, and the second hands that object back.
    JPtr<JSceneGraphObject> first = scene->clone(&map);
    JPtr<JSceneGraphObject> second = scene->clone(&map);
    EXPECT_EQ(first.get(), second.get());
}

TEST(Scene, NamesIgnoreCaseButNodeSetNamesDoNot)
{
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JNode> a = makeJ<JNode>(), b = makeJ<JNode>();
    scene->namedNodes["Door"] = a;
    scene->namedNodes["DOOR"] = b; // the same entry
    EXPECT_EQ(scene->namedNodes.size(), 1u);
    // The later assignment replaced a under the shared key.
    EXPECT_EQ(scene->getNamedNode("door"), b.get());
    scene->nodeSets["Door"].insert(a.get());
    scene->nodeSets["DOOR"].insert(a.get());
    // Inserting a node that is already in the set changes nothing, so the size stays 1.
    scene->nodeSets["DOOR"].insert(a.get());
    EXPECT_EQ(scene->nodeSets.size(), 2u);
    EXPECT_EQ(scene->nodeSets["DOOR"].size(), 1u);
    // Only A to Z fold: other bytes compare as they are.
    CNameLess less;
    // Two names are the same key when neither sorts before the other, so two false results mean
    // equal.
    EXPECT_FALSE(less("[a]", "[A]") || less("[A]", "[a]"));
    // Exactly one direction may hold for different names; both true would break the ordering, both
    // false would merge them.
    EXPECT_TRUE(less("_", "a") != less("a", "_"));
}

TEST(Scene, TypedLookup)
{
    JPtr<JScene> scene = makeJ<JScene>();
    scene->namedNodes["Door"] = makeJ<JNode>();
    // An entry that holds null is treated like a missing name: the lookup returns false.
    scene->namedNodes["empty"] = nullptr;
    JPtr<JNode> node;
    EXPECT_TRUE(scene->getNamedNodeAs("DOOR", node));
    EXPECT_NE(node.get(), nullptr);
    // Filled beforehand, so that a failed lookup that cleared the output would show.
    JPtr<JNode> untouched = makeJ<JNode>();
    JNode* before = untouched.get();
    EXPECT_FALSE(scene->getNamedNodeAs("empty", untouched));
    EXPECT_FALSE(scene->getNamedNodeAs("missing", untouched));
    EXPECT_EQ(untouched.get(), before);
    JPtr<JCamera> camera;
    try {
        // The name exists but its node is no camera. That raises an exception instead of returning
        // false, which keeps a wrong type apart from a missing name.
        scene->getNamedNodeAs("Door", camera);
        FAIL() << "expected JScene::exception";
    } catch (const JScene::exception& e) {
        EXPECT_STREQ(e.what(), "Can't cast object \"Door\" to \"Tk3D::JCamera\"");
    }
}

TEST(Path3D, PointsExtendTheBoxInTheNodesSpace)
{
    JPtr<J3DPath> path = makeJ<J3DPath>();
    CBoundingBoxf box;
    path->computeBounds(box);
    EXPECT_FALSE(box.isNonEmpty()); // an empty path leaves the box alone
    path->getPolylines().push_back({false, {{1, 2, 3}}});
    path->computeBounds(box);
    // A single point gives a box without extent, its minimum equal to its maximum.
    EXPECT_EQ(box, CBoundingBoxf({1, 2, 3}, {1, 2, 3}));
    path->getPolylines().push_back({true, {{-1, 0, 0}, {0, 5, 0}}});
    path->computeBounds(box);
    // The box is extended, not reset: (1,2,3), (-1,0,0) and (0,5,0) give the minimum (-1,0,0) and
    // the maximum (1,5,3).
    EXPECT_EQ(box, CBoundingBoxf({-1, 0, 0}, {1, 5, 3}));
}

TEST(Path3D, CloneCopiesThePolylines)
{
    JPtr<J3DPath> path = makeJ<J3DPath>();
    path->getPolylines().push_back({true, {{1, 2, 3}}});
    JPtr<J3DPath> copy = static_pointer_cast<J3DPath>(path->clone());
    // Writing through the copy shows that it has its own point storage; the source keeps (1,2,3).
    copy->getPolylines()[0].points[0] = {9, 9, 9};
    EXPECT_EQ(path->getPolylines()[0].points[0], CVector3f(1, 2, 3));
    EXPECT_TRUE(copy->getPolylines()[0].closed);
    EXPECT_FALSE(copy->hasTransform());
}

// Building engine objects from scene records on the host: values bound and set, the tail of every
// node, groups and cameras, name lists with their precedence, external scenes merged, collision
// data on its block, and the kind registry that other modules fill.
#include <gtest/gtest.h>

#include "engine/animation/Alpha.h"
#include "engine/animation/MatrixValues.h"
#include "engine/animation/PathInterpolator.h"
#include "engine/collision/CollisionObject.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Group.h"
#include "engine/scene/Path3D.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/MemorySceneResources.h"
#include "engine/scenefile/tests/SceneFixtures.h"
#include "engine/scenefile/tests/SceneWriter.h"

using namespace Tk3D;
using namespace Tk3D::SceneFile;
using namespace Tk3D::SceneFile::Testing;

namespace {

using CTestBlock = CMemoryBlock;
using CTestResources = CMemorySceneResources;

class SceneBuild : public ::testing::Test {
protected:
    void SetUp() override { resetKindRegistry(); }
    void TearDown() override { resetKindRegistry(); }

    JPtr<JScene> build(const std::vector<uint8_t>& bytes)
    {
        m_bytes = bytes;
        m_records = readSceneRecords(m_bytes.data(), m_bytes.size());
        resources.file = m_bytes.data();
        return buildScene(m_records, resources);
    }

    // A scene holding named node "Door" and "Extra" and the node set "balls" with one node.
    static JPtr<JScene> externalScene()
    {
        JPtr<JScene> scene(new JScene());
        JPtr<JNode> door(new JNode()), extra(new JNode());
        door->setName("external door");
        scene->addChild(door.get());
        scene->addChild(extra.get());
        scene->namedNodes["DOOR"] = door;
        scene->namedNodes["Extra"] = extra;
        scene->nodeSets["balls"].insert(extra.get());
        return scene;
    }

    CTestResources resources;
    std::vector<uint8_t> m_bytes;
    SceneRecords m_records;
};

} // namespace

TEST_F(SceneBuild, FullFixtureBuildsTheTree)
{
    resources.scenes["room.scn"] = externalScene();
    JPtr<JScene> scene = build(writeFullScene(19));

    ASSERT_EQ(scene->getNumChildren(), 7u);
    auto* root = dynamic_cast<JGroup*>(scene->getChild(0));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "Root");
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(root->getMask(2), 1u);
    EXPECT_TRUE(dynamic_cast<JPRSTransform*>(root->getTransformValue()));
    EXPECT_TRUE(root->hasBounds());
    EXPECT_EQ(root->getBounds().max.x, 1.0f);

    auto* camera = dynamic_cast<JCamera*>(root->getChild(0));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->getFOVMode(), 1u);
    EXPECT_EQ(camera->getNearPlane(), 1.0f);
    auto* fov = dynamic_cast<JPathInterpolator<float>*>(camera->getFOVValue());
    ASSERT_TRUE(fov);
    ASSERT_TRUE(fov->getPath());
    EXPECT_EQ(fov->getPath()->keys().size(), 2u);
    EXPECT_EQ(camera->getParent(), root);

    // Modules not registered: the model group stays a group, lights, sounds and skins plain nodes.
    EXPECT_TRUE(dynamic_cast<JGroup*>(scene->getChild(1)));
    auto* rail = dynamic_cast<J3DPath*>(scene->getChild(4));
    ASSERT_TRUE(rail);
    ASSERT_EQ(rail->getPolylines().size(), 2u);
    EXPECT_TRUE(rail->getPolylines()[0].closed);
    EXPECT_EQ(rail->getPolylines()[0].points.size(), 1u);

    // The external scene's "DOOR" is merged first (its record comes before the names); the own
    // "Door" and "DOOR" then replace its node under that spelling: own names win over merged ones.
    EXPECT_EQ(scene->getNamedNode("door"), camera);
    EXPECT_EQ(scene->namedNodes.begin()->first, "DOOR");
    ASSERT_TRUE(scene->getNamedNode("extra"));
    // The own set "balls" comes after the external scene's set of that name: it holds both.
    EXPECT_EQ(scene->nodeSets.at("balls").size(), 2u);
    EXPECT_EQ(scene->nodeSets.at("Balls").size(), 1u);
    EXPECT_TRUE(dynamic_cast<JAlpha*>(scene->time.get()));
    EXPECT_EQ(scene->namedAnimations.at("BREAK").end, 2.5f);
    EXPECT_EQ(scene->text, "hello");

    // The external scene is a clone: its nodes are new objects.
    auto* xref = dynamic_cast<JScene*>(scene->getChild(6));
    ASSERT_TRUE(xref);
    EXPECT_NE(xref, resources.scenes["room.scn"].get());
    EXPECT_EQ(xref->name(), "Other");
    EXPECT_EQ(resources.opened.front(), "texture wood.dds");
}

// An included scene's names are merged when its XREF record is read. An own entry read later
// replaces the merged object and keeps the merged spelling; one read earlier keeps its own.
TEST_F(SceneBuild, IncludedNamesAreMergedWhenTheirRecordIsRead)
{
    const auto included = [](std::initializer_list<const char*> nodes, const char* animation) {
        JPtr<JScene> scene(new JScene());
        for (const char* name : nodes) {
            JPtr<JNode> node(new JNode());
            scene->addChild(node.get());
            scene->namedNodes[name] = node;
        }
        if (animation)
            scene->namedAnimations[animation] = JScene::CAnimation{0, 1};
        return scene;
    };
    resources.scenes["room.scn"] = included({"DOOR"}, "Break");
    resources.scenes["hall.scn"] = included({"lamp", "Door"}, nullptr);

    CSceneWriter w(19, {"room.scn", "hall.scn"});
    w.sceneHead();
    w.i32(2);
    w.beginNode("Room", "XREF");
    w.u32(uint32_t(w.nameOffset(0))).plainTail();
    const int32_t own = w.beginNode("Own", "NODE");
    w.plainTail();
    // "door" after the room is merged, "LAMP" before the hall is, then the hall itself.
    w.i32(3).string("door").backRef(own).string("LAMP").backRef(own).string("Hall");
    w.beginNode("Hall", "XREF");
    w.u32(uint32_t(w.nameOffset(1))).plainTail();
    w.i32(0).i32(0); // texture maps, materials
    w.null().u32(0); // time, animation objects
    w.i32(1).string("BREAK").f32(2).f32(3);
    w.i32(0).string(""); // node sets, text
    JPtr<JScene> scene = build(w.bytes());

    ASSERT_EQ(scene->namedNodes.size(), 3u);
    const auto door = scene->namedNodes.find("door");
    EXPECT_EQ(door->first, "DOOR");
    EXPECT_EQ(door->second.get(), scene->getChild(1));
    const auto lamp = scene->namedNodes.find("lamp");
    EXPECT_EQ(lamp->first, "LAMP");
    EXPECT_EQ(lamp->second.get(), scene->getChild(1));
    EXPECT_TRUE(dynamic_cast<JScene*>(scene->getNamedNode("hall")));
    ASSERT_EQ(scene->namedAnimations.size(), 1u);
    EXPECT_EQ(scene->namedAnimations.begin()->first, "Break");
    EXPECT_EQ(scene->namedAnimations.begin()->second.end, 3.0f);
}

// A value position that gives no value, -1 or a back reference to an entry of another kind (here
// the scene), binds null: the property is left without a value object and reads as its default,
// whatever its owner's constructor gave it.
TEST_F(SceneBuild, NoValueLeavesThePropertyWithoutValueObject)
{
    const std::pair<const char*, int32_t> forms[] = {{"-1", -1}, {"scene", 0}};
    for (const auto& [name, word] : forms) {
        SCOPED_TRACE(name);
        CSceneWriter w(19);
        w.sceneHead().i32(1);
        w.beginNode("g", "GROU");
        w.i32(1);
        w.beginNode("c", "CAME");
        w.i32(word).u32(0).i32(word).i32(word); // field of view, its mode, near and far planes
        for (int i = 0; i < 6; ++i)             // transform, four masks, visibility
            w.i32(word);
        w.i32(word); // the group's bounds
        for (int i = 0; i < 6; ++i)
            w.i32(word);
        w.i32(0).i32(0).i32(0).null().u32(0).i32(0).i32(0).string("");
        JPtr<JScene> scene = build(w.bytes());
        auto* group = dynamic_cast<JGroup*>(scene->getChild(0));
        ASSERT_TRUE(group);
        auto* camera = dynamic_cast<JCamera*>(group->getChild(0));
        ASSERT_TRUE(camera);
        EXPECT_FALSE(camera->fovProperty().hasObject());
        EXPECT_FALSE(camera->nearPlaneProperty().hasObject());
        EXPECT_FALSE(camera->farPlaneProperty().hasObject());
        EXPECT_NEAR(camera->getFOV(), 0.5235988f, 1e-6f);
        EXPECT_EQ(camera->getNearPlane(), 3.0f);
        EXPECT_EQ(camera->getFarPlane(), 2000000.0f);
        for (JNode* node : {static_cast<JNode*>(camera), static_cast<JNode*>(group)}) {
            EXPECT_FALSE(node->hasTransform());
            EXPECT_FALSE(node->visibleProperty().hasObject());
            EXPECT_TRUE(node->isVisible());
        }
        EXPECT_FALSE(group->boundsProperty().hasObject());
    }
}

TEST_F(SceneBuild, CollisionDataReadsItsBlock)
{
    resources.scenes["room.scn"] = externalScene();
    m_bytes = writeFullScene(15);
    m_records = readSceneRecords(m_bytes.data(), m_bytes.size());
    resources.file = m_bytes.data();
    const int32_t collisionEntry = 10;
    ASSERT_EQ(m_records.table[collisionEntry].kind, EntryKind::CollisionData);
    CSceneBuild build(m_records, resources);
    JPtr<JScene> scene = build.build();
    auto* data = build.objectAs<JCollisionObject::JData>(collisionEntry);
    ASSERT_TRUE(data);
    auto* block = dynamic_cast<CTestBlock*>(data->getDataBlock());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->bytes.size(), 3u);
    EXPECT_EQ(block->bytes[0], 1);
}

TEST_F(SceneBuild, RegisteredKindsCreateAndConfigure)
{
    static std::vector<std::string> calls;
    calls.clear();
    registerNodeKind(Tag::Sound3D, {[](const NodeRecord&) { return JPtr<JNode>(new JGroup()); },
                                    [](CSceneBuild& build, JNode&, const NodeRecord& record) {
                                        const auto& sound = std::get<SoundBody>(record.body);
                                        calls.push_back("sound " + std::to_string(sound.looping) + " " +
                                                        (build.object(sound.sound) ? "data" : "none"));
                                    }});
    registerObjectKind(EntryKind::TextureMap, {[](CSceneBuild&, uint32_t record) {
                                                   calls.push_back("map " + std::to_string(record));
                                                   return JPtr<JClass>(new JNode());
                                               },
                                               nullptr});
    resources.scenes["room.scn"] = externalScene();
    JPtr<JScene> scene = build(writeFullScene(19));
    EXPECT_EQ(calls, (std::vector<std::string>{"map 0", "sound 0 data"}));
    EXPECT_TRUE(dynamic_cast<JGroup*>(scene->getChild(2)));
    EXPECT_TRUE(scene->namedTextureMaps.at("wood"));
}

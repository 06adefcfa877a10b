// Scenes opened by name under Windows: cache identity, clearResourceCaches and forgetResource, a
// failed read that leaves no entry, external scenes read once and merged with their precedence,
// an external-scene cycle reported, and light nodes built through the registered kinds.
#include <gtest/gtest.h>

#include "engine/collision/CollisionObject.h"
#include "engine/light/Light_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneFormat.h"
#include "engine/scenefile/tests/SceneWriter.h"
#include "engine/sound/Sound3D_win.h"

using namespace Tk3D;
using namespace Tk3D::SceneFile;
using namespace Tk3D::SceneFile::Testing;

namespace {

// Closes a version 19 scene body: named nodes as given (name, back reference), no texture maps or
// materials, no time or animations, node sets as given, empty text.
void finishScene(CSceneWriter& w, const std::vector<std::pair<std::string, int32_t>>& named,
                 const std::vector<std::pair<std::string, int32_t>>& sets = {})
{
    // Every count here goes before its entries, and the order of the lists is the order of the
    // version 19 body, so moving one write shifts how all later bytes are read.
    w.i32(int32_t(named.size()));
    for (const auto& [name, index] : named)
        w.string(name).backRef(index);
    // In order: no named texture maps, no named materials, a null time, no animation objects, no
    // named animations.
    w.i32(0).i32(0).null().u32(0).i32(0);
    w.i32(int32_t(sets.size()));
    for (const auto& [name, index] : sets)
        w.string(name).i32(1).backRef(index);
    w.string("");
}

// A scene with one node child, named under `nodeName`, and a node set "set" holding it.
std::vector<uint8_t> sceneWithNamedNode(const std::string& nodeName)
{
    CSceneWriter w(19);
    w.sceneHead().i32(1);
    w.beginNode(nodeName, "NODE");
    w.plainTail();
    // The scene itself is table entry 0, so the first node written is entry 1. Both names point at
    // that one node; "Shared" gives several files a name in common.
    finishScene(w, {{nodeName, 1}, {"Shared", 1}}, {{"set", 1}});
    return w.bytes();
}

// A scene whose children are external scenes of the given files, then a node "Door" of its own.
std::vector<uint8_t> sceneIncluding(const std::vector<std::string>& files)
{
    // The file names go to the writer up front, because an XREF body holds only the offset of a
    // name and not its text.
    CSceneWriter w(19, files);
    w.sceneHead().i32(int32_t(files.size()) + 1);
    for (std::size_t i = 0; i < files.size(); ++i) {
        w.beginNode("include" + std::to_string(i), "XREF");
        w.u32(uint32_t(w.nameOffset(i)));
        w.plainTail();
    }
    // The index depends on how many includes came before: with three files they take entries 1 to
    // 3 and the door is entry 4, so the value returned by beginNode is kept for the back
    // references.
    const int32_t door = w.beginNode("Door", "NODE");
    w.plainTail();
    finishScene(w, {{"Door", door}}, {{"set", door}});
    return w.bytes();
}

// Gives each test its own temporary tree with the folder "Media" mounted as the resource root. The
// caches and the search outlive a test, so they are reset around each one; otherwise a scene
// opened under the same name earlier could be found again.
class SceneCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetResourceSearch();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an
        // unmounted folder.
        ASSERT_EQ(mountResources(m_files.makeFolder("Media").c_str()), 1);
    }
    void TearDown() override
    {
        // The locals of the test body are gone by now, which matters because clearing keeps
        // entries that someone still holds.
        clearResourceCaches();
        resetResourceSearch();
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) { m_files.write("Media/" + name, bytes); }

    Tk3D::Testing::TempTree m_files;
};

} // namespace

// An entry survives clearing for as long as anyone outside the cache holds the scene, and goes
// once the last such holder lets go.
TEST_F(SceneCacheTest, SameFileGivesTheSameSceneUntilTheCacheDropsIt)
{
    write("a.scn", sceneWithNamedNode("Ball"));
    JPtr<JScene> first = openScene("a.scn");
    // The name differs only in case, so it must lead to the same entry and the cache size stays 1.
    EXPECT_EQ(openScene("A.SCN").get(), first.get());
    EXPECT_EQ(sceneCacheSize(), 1u);
    ASSERT_TRUE(first->getNamedNode("ball"));

    clearResourceCaches(); // still held by the test
    EXPECT_EQ(openScene("a.scn").get(), first.get());

    // Dropping this reference leaves the cache as the last holder. Afterwards the test checks size
    // and content, not the pointer, since a new scene may be given the address of the freed one.
    first = nullptr;
    clearResourceCaches();
    EXPECT_EQ(sceneCacheSize(), 0u);
    JPtr<JScene> again = openScene("a.scn");
    EXPECT_EQ(sceneCacheSize(), 1u);
    EXPECT_TRUE(again->getNamedNode("Ball"));
}

TEST_F(SceneCacheTest, ForgottenNameIsReadIntoANewScene)
{
    write("a.scn", sceneWithNamedNode("Ball"));
    JPtr<JScene> first = openScene("a.scn");
    // `first` is still held here, so its address cannot be reused and the comparison of the two
    // pointers below is meaningful.
    forgetResource("a.scn");
    JPtr<JScene> second = openScene("a.scn");
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(sceneCacheSize(), 2u); // the earlier scene stays cached under the earlier file
}

TEST_F(SceneCacheTest, FailedReadLeavesNoEntry)
{
    CSceneWriter w(19);
    // No node kind has the tag "NOPE", so reading has to stop at the tag; nothing further of the
    // node is written.
    w.sceneHead().i32(1).beginNode("bad", "NOPE");
    write("bad.scn", w.bytes());
    // The second attempt must fail exactly like the first. If the first had left a partly read
    // scene behind, this one would return it instead of throwing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            openScene("bad.scn");
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), UnsupportedTag::Node);
        }
        EXPECT_EQ(sceneCacheSize(), 0u);
    }
    // Despite the file name, the number is one above the version 19 written elsewhere in these
    // tests. It is refused with its own exception type.
    write("old.scn", CSceneWriter(20).bytes());
    EXPECT_THROW(openScene("old.scn"), CVersionError);
    EXPECT_THROW(openScene("missing.scn"), std::runtime_error);
    EXPECT_EQ(sceneCacheSize(), 0u);
}

TEST_F(SceneCacheTest, ExternalScenesAreReadOnceClonedAndMerged)
{
    write("b.scn", sceneWithNamedNode("Door"));
    write("c.scn", sceneWithNamedNode("Extra"));
    // Children 0 to 2 become the external scenes in this order, and the scene's own "Door" is
    // child 3.
    write("main.scn", sceneIncluding({"b.scn", "b.scn", "c.scn"}));
    JPtr<JScene> scene = openScene("main.scn");
    EXPECT_EQ(sceneCacheSize(), 3u); // main, b, c: b read once

    ASSERT_EQ(scene->getNumChildren(), 4u);
    JNode* firstCopy = scene->getChild(0);
    JNode* secondCopy = scene->getChild(1);
    // Both nodes come from b.scn, yet each reference gets its own copy, and the first is also
    // shown to differ from the cached scene. Changing a child therefore leaves the cached original
    // alone.
    EXPECT_NE(firstCopy, secondCopy);
    EXPECT_NE(firstCopy, openScene("b.scn").get());
    // The copy carries the name of the XREF node that referred to it.
    EXPECT_EQ(firstCopy->name(), "include0");

    // Own "Door" wins over b's; "Shared" comes from the scene referenced first (the first b copy).
    EXPECT_EQ(scene->getNamedNode("door"), scene->getChild(3));
    auto* firstScene = static_cast<JScene*>(firstCopy);
    EXPECT_EQ(scene->getNamedNode("Shared"), firstScene->getNamedNode("Shared"));
    EXPECT_TRUE(scene->getNamedNode("extra"));
    // The own set "set" is named after the merges: it holds the merged node and its own.
    EXPECT_EQ(scene->nodeSets.at("set").size(), 2u);
}

TEST_F(SceneCacheTest, ExternalSceneCycleIsReported)
{
    // Opening x needs y, and y needs x while x is still being read. The error must come from
    // noticing this, not from running out of stack, and must leave neither file cached.
    write("x.scn", sceneIncluding({"y.scn"}));
    write("y.scn", sceneIncluding({"x.scn"}));
    try {
        openScene("x.scn");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("includes itself through XREF records"), std::string::npos) << e.what();
    }
    EXPECT_EQ(sceneCacheSize(), 0u);

    // The shortest possible cycle: the file asks for itself while its own read is under way.
    write("self.scn", sceneIncluding({"self.scn"}));
    EXPECT_THROW(openScene("self.scn"), std::runtime_error);
}

TEST_F(SceneCacheTest, LightsAreBuiltWithTheirValuesAndLitNodes)
{
    CSceneWriter w(19);
    w.sceneHead().i32(2);
    const int32_t ball = w.beginNode("Ball", "NODE");
    w.plainTail();
    w.beginNode("Lamp", "PLIG");
    // A PLIG body has five vector values. The fourth, (0,5,0), is the position checked below; the
    // nulls set nothing.
    w.literalVector3(0.1f, 0.1f, 0.1f).null().null().literalVector3(0, 5, 0).null();
    // Two lit-node slots, one of them null, so the reader has to cope with an empty slot.
    w.i32(2).backRef(ball).null();
    w.plainTail();
    finishScene(w, {});
    write("lights.scn", w.bytes());
    JPtr<JScene> scene = openScene("lights.scn");
    auto* lamp = dynamic_cast<JPointLight*>(scene->getChild(1));
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->getPosition().y, 5.0f);
    EXPECT_EQ(lamp->getAttenuation().x, 1.0f); // null leaves the constructor's value
    EXPECT_EQ(lamp->name(), "Lamp");
}

TEST_F(SceneCacheTest, SoundsGetTheirOwnDataOverTheWaveResource)
{
    // Only the 12 header bytes of a wave file, with a zero size and no chunks; the test never
    // needs audio samples.
    write("click.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    CSceneWriter w(13, {"click.wav"});
    w.sceneHead().i32(2);
    for (int i = 0; i < 2; ++i) {
        w.beginNode("Click", "SND3");
        // A new reference on each pass gives two resource entries with the same file name, rather
        // than one entry shared by both nodes.
        w.newRef();
        w.i32(w.nameOffset(0));
        w.u8(0).literalFloat(0.5f).literalFloat(2).null(); // obsolete field of version 13
        w.literalFloat(1).literalFloat(2).literalFloat(0.25f);
        w.plainTail();
    }
    // Version 13 ends here: named materials, node sets and the text belong to later versions, so
    // finishScene would write too much.
    w.i32(0).i32(0).null().u32(0).i32(0);
    write("sounds.scn", w.bytes());
    JPtr<JScene> scene = openScene("sounds.scn");
    auto* first = dynamic_cast<JSound3D*>(scene->getChild(0));
    auto* second = dynamic_cast<JSound3D*>(scene->getChild(1));
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(dynamic_cast<JMappedSoundData*>(first->getSoundData()));
    EXPECT_NE(first->getSoundData(), second->getSoundData());
}

TEST_F(SceneCacheTest, MissingTextureFailsWithTheResourceError)
{
    CSceneWriter w(19, {"nothing.dds"});
    w.sceneHead().i32(0).i32(0);
    // One named texture map whose texture names a file that does not exist yet. The six sampler
    // words, null transform and coordinate source come before the texture reference.
    w.i32(1).string("map");
    w.newRef();
    w.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).null().u32(0);
    w.newRef();
    w.i32(w.nameOffset(0));
    w.i32(0).null().u32(0).i32(0).i32(0).string("");
    write("textured.scn", w.bytes());
    EXPECT_THROW(openScene("textured.scn"), std::runtime_error);
    EXPECT_EQ(sceneCacheSize(), 0u);

    // The same scene name is opened again once the file exists. This works only because the failed
    // read left no entry behind.
    write("nothing.dds", {1, 2, 3, 4});
    EXPECT_TRUE(openScene("textured.scn")); // no image class yet: the texture stays null
}

TEST_F(SceneCacheTest, DataBlocksAreWindowsOfTheMappedFile)
{
    // Static storage lets the build function below use the variable without a capture.
    static JPtr<JCollisionObject::JData> captured;
    registerNodeKind(Tag::ModelGroup, {[](const NodeRecord&) { return JPtr<JNode>(new JGroup()); },
                                       [](CSceneBuild& build, JNode&, const NodeRecord& record) {
                                           const auto& body = std::get<ModelGroupBody>(record.body);
                                           // The record holds only a table index; objectAs turns
                                           // it into the object, which is kept so that the test
                                           // can look at it after loading.
                                           captured = build.objectAs<JCollisionObject::JData>(body.collisionData);
                                       }});
    CSceneWriter w(19);
    const uint8_t block[6] = {9, 8, 7, 6, 5, 4};
    w.sceneHead().i32(1);
    w.beginNode("Table", "MGRO");
    w.null();
    w.newRef(); // collision data
    w.newRef(); // its block
    w.dataBlock(block, 6);
    w.u32(0).i32(0);
    w.plainTail();
    finishScene(w, {});
    write("table.scn", w.bytes());
    JPtr<JScene> scene = openScene("table.scn");
    ASSERT_TRUE(captured);
    auto* window = dynamic_cast<JMappedMemory*>(captured->getDataBlock());
    // The cast succeeds only if the block is a mapped-memory object, and the size must be the 6
    // bytes of the block, not the size of the file.
    ASSERT_TRUE(window);
    ASSERT_EQ(window->getSize(), 6u);
    const JMappedMemory& bytes = *window;
    EXPECT_EQ(bytes.getData()[0], 9);
    EXPECT_EQ(bytes.getData()[5], 4);
    // A static outlives the test body, so it is emptied by hand; otherwise the collision data
    // would still be held when TearDown clears the caches.
    captured = nullptr;
    registerNodeKind(Tag::ModelGroup, {});
}

TEST_F(SceneCacheTest, ImageCacheGivesOneTextureValuePerFile)
{
    // A plain node serves as the image, since the test looks only at identity and lifetime, never
    // at pixels.
    setMappedImageFactory([](JMappedMemory*) { return JPtr<JClass>(new JNode()); });
    write("wood.dds", {1, 2, 3, 4});
    JPtr<JClass> first = loadTextureValue("wood.dds", nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(loadTextureValue("WOOD.DDS", nullptr).get(), first.get());
    EXPECT_EQ(imageCacheSize(), 1u);
    clearResourceCaches();
    EXPECT_EQ(imageCacheSize(), 1u); // still held here
    first = nullptr;
    clearResourceCaches();
    EXPECT_EQ(imageCacheSize(), 0u);
    setMappedImageFactory(nullptr);
}

TEST_F(SceneCacheTest, LayeredImagesGoToTheirReader)
{
    write("menu.psd", {'8', 'B', 'P', 'S', 0, 1});
    // With no loader set the open fails. It must leave nothing cached, or the next open could not
    // reach the loader.
    EXPECT_THROW(openScene("menu.psd"), std::runtime_error);
    setLayeredImageSceneLoader([](JMappedMemory*) { return JPtr<JScene>(new JScene()); });
    JPtr<JScene> scene = openScene("menu.psd");
    EXPECT_TRUE(scene);
    // A scene made by the loader is cached by file like one that was read from records.
    EXPECT_EQ(openScene("menu.psd").get(), scene.get());
    setLayeredImageSceneLoader(nullptr);
}

// Saving scene graphs as scene files: the bytes of each field kind against the test byte writer,
// round trips of every portable node and value kind through the reader, objects written once, the
// errors and what a failed save leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "engine/animation/Alpha.h"
#include "engine/animation/MatrixValues.h"
#include "engine/animation/PathInterpolator.h"
#include "engine/material/Material.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Path3D.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneFileSave.h"
#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/MemorySceneResources.h"
#include "engine/scenefile/tests/SavedSceneHelpers.h"
#include "engine/scenefile/tests/SceneWriter.h"
#include "tests/support/TempFolder.h"

using namespace Tk3D;
namespace Fixture = Tk3D::SceneFile::Testing;
using Fixture::dumpOf;
using Fixture::interpolatorOf;
using Fixture::pathOf;

namespace {

std::vector<uint8_t> bytesOf(const JScene& scene, const CSceneExternals& names = {})
{
    return sceneFileBytes(scene, names);
}

std::string saveErrorOf(const JScene& scene, const CSceneExternals& names = {})
{
    return Fixture::errorOf([&] { bytesOf(scene, names); });
}

// The head of a scene with default properties: no transform value, the four masks as the
// constants a new node holds.
void defaultSceneHead(Fixture::CSceneWriter& w)
{
    w.null();
    w.literalU32(0).literalU32(0xFFFFFFFF).literalU32(0).literalU32(0xFFFFFFFF);
}
// The tail of a node with default properties.
void defaultTail(Fixture::CSceneWriter& w)
{
    defaultSceneHead(w);
    w.literalBool(true);
}
// The end of a scene body without names, time, animations or sets.
void emptySceneEnd(Fixture::CSceneWriter& w, std::string_view text = "")
{
    w.u32(0).u32(0).u32(0).null().i32(0).u32(0).u32(0).string(text);
}

} // namespace

// Classes the writer does not know, named as the error messages name them.
namespace Tk3D::Probe {
class JSpecialGroup : public JGroup {};
class JSkewValue : public JValue<CMatrix> {};
} // namespace Tk3D::Probe

TEST(WriteScene, EmptySceneIsTheSmallestFile)
{
    JPtr<JScene> scene = makeJ<JScene>();
    Fixture::CSceneWriter expected(19);
    defaultSceneHead(expected);
    expected.i32(0);
    emptySceneEnd(expected);
    EXPECT_EQ(bytesOf(*scene), expected.bytes());
}

TEST(WriteScene, FieldsHaveTheReadersLayout)
{
    // One node of each plain form: a constant transform (-2 and 64 bytes), a transform bound to a
    // PRST of four constants, a visible constant that leaves the next word unaligned, a camera
    // with constants, polylines, and a group whose bounds are a constant.
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JNode> moved = makeJ<JNode>();
    moved->setName("Moved");
    moved->setTransform(CMatrix::translation(1, 2, 3));
    moved->setVisible(false);
    JPtr<JNode> placed = makeJ<JNode>();
    placed->setName("Placed");
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    prs->setPosition({4, 5, 6});
    placed->setTransformValue(prs.get());
    JPtr<JCamera> camera = makeJ<JCamera>(0.75f, 1.0f, 500.0f, 1);
    camera->setName("Eye");
    JPtr<J3DPath> rails = makeJ<J3DPath>();
    rails->setName("Rails");
    rails->getPolylines() = {{true, {{0, 0, 0}, {1, 0, 0}}}, {false, {}}};
    JPtr<JGroup> group = makeJ<JGroup>();
    group->setName("Group");
    group->setBounds({{-1, -2, -3}, {1, 2, 3}});
    for (JNode* node : {moved.get(), placed.get(), static_cast<JNode*>(camera.get()), static_cast<JNode*>(rails.get()),
                        static_cast<JNode*>(group.get())})
        scene->addChild(node);
    scene->text = "authored";

    Fixture::CSceneWriter w(19);
    defaultSceneHead(w);
    w.i32(5);
    w.beginNode("Moved", "NODE");
    w.literal().floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    w.literalU32(0).literalU32(0xFFFFFFFF).literalU32(0).literalU32(0xFFFFFFFF);
    w.literalBool(false);
    const std::size_t unaligned = w.position();
    w.beginNode("Placed", "NODE");
    w.newRef();
    w.tag("PRST")
        .literalVector3(4, 5, 6)
        .literal()
        .floats({0, 0, 0, 1})
        .literalVector3(1, 1, 1)
        .literalVector3(0, 0, 0);
    w.literalU32(0).literalU32(0xFFFFFFFF).literalU32(0).literalU32(0xFFFFFFFF).literalBool(true);
    w.beginNode("Eye", "CAME");
    w.literalFloat(0.75f).u32(1).literalFloat(1).literalFloat(500);
    defaultTail(w);
    w.beginNode("Rails", "3DPA");
    w.u32(2).i32(1).u32(2).floats({0, 0, 0, 1, 0, 0}).i32(0).u32(0);
    defaultTail(w);
    w.beginNode("Group", "GROU");
    w.i32(0).literal().floats({-1, -2, -3, 1, 2, 3});
    defaultTail(w);
    emptySceneEnd(w, "authored");

    const std::vector<uint8_t> bytes = bytesOf(*scene);
    EXPECT_EQ(bytes, w.bytes());
    EXPECT_EQ(unaligned % 4, 1u) << "a bool constant is one byte, not padded";
    EXPECT_EQ(bytes.size() % 4, 0u);
}

TEST(WriteScene, StringsAndDataBlocksEndAtMultiplesOfFour)
{
    // Names of every length modulo 4 behind an unaligned bool, and the name block before them.
    JPtr<JScene> scene = makeJ<JScene>();
    for (const char* name : {"", "a", "ab", "abc", "abcd"}) {
        JPtr<JNode> node = makeJ<JNode>();
        node->setName(name);
        scene->addChild(node.get());
    }
    JPtr<JNode> other = makeJ<JNode>();
    CSceneExternals names;
    names.add(other.get(), "x.scn"); // a name block of 10 bytes: the body starts unaligned
    Fixture::CSceneWriter w(19, {"x.scn"});
    defaultSceneHead(w);
    w.i32(5);
    for (const char* name : {"", "a", "ab", "abc", "abcd"}) {
        w.beginNode(name, "NODE");
        defaultTail(w);
    }
    emptySceneEnd(w);
    EXPECT_EQ(bytesOf(*scene, names), w.bytes());

    // Data blocks of collision data, padded after their bytes.
    for (uint32_t size : {0u, 1u, 3u, 4u, 5u}) {
        CByteWriter out;
        out.u32(4).i32(19);
        CExternalReferenceMap none;
        Tk3D::CSceneWriter writer(out, *scene, none);
        std::vector<uint8_t> block(size, 0xAB);
        JPtr<JNode> owner = makeJ<JNode>();
        writer.writeDataBlock(owner.get(), block);
        EXPECT_EQ(out.position() % 4, 0u) << size;
        EXPECT_EQ(out.position(), 8u + 4 + 4 + (size + 3) / 4 * 4) << size;
    }
}

TEST(WriteScene, EveryPortableKindRoundTripsThroughTheReader)
{
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JAlpha> clock = makeJ<JAlpha>(0, 2000, 0);
    scene->time = clock;

    // A group with a shared PRST transform whose position follows a path, and bounds.
    JPtr<JGroup> root = makeJ<JGroup>();
    root->setName("Root");
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    JPtr<JPath<CVector3f>> slide = pathOf<CVector3f>({{0, {0, 0, 0}}, {1, {0, 1, 0}}});
    prs->setPositionValue(interpolatorOf(slide.get(), clock.get()).get());
    prs->setRotationValue(interpolatorOf(pathOf<CQuaternionf>({{0, {0, 0, 0, 1}}}).get()).get());
    root->setTransformValue(prs.get());
    root->setBounds({{0, 0, 0}, {2, 2, 2}});
    scene->addChild(root.get());

    // A camera whose field of view follows a float path on the alpha; masks and visibility on paths.
    JPtr<JCamera> camera = makeJ<JCamera>();
    camera->setName("Cam");
    camera->setFOVValue(interpolatorOf(pathOf<float>({{0, 0.5f}, {1, 1.0f}}).get(), clock.get()).get());
    camera->setMaskValue(1, interpolatorOf(pathOf<unsigned long>({{0, 7ul}}).get()).get(), 1);
    camera->setVisibleValue(interpolatorOf(pathOf<bool>({{0, true}, {0.5f, false}}).get()).get());
    camera->setNearPlane(2);
    root->addChild(camera.get());

    // The same PRST on a second node; a product of a constant matrix value and a 3D-to-2D
    // conversion; polylines.
    JPtr<JNode> twin = makeJ<JNode>();
    twin->setName("Twin");
    twin->setTransformValue(prs.get());
    root->addChild(twin.get());
    JPtr<JNode> product = makeJ<JNode>();
    product->setName("Product");
    JPtr<JValue<CMatrix>> constant = makeJ<JValue<CMatrix>>(CMatrix::translation(0, 0, 5));
    JPtr<JConvertTransform3D2D> flat = makeJ<JConvertTransform3D2D>(CMatrix::translation(1, 0, 0));
    JPtr<JMulValue<CMatrix, CMatrix, CMatrix>> mul = makeJ<JMulValue<CMatrix, CMatrix, CMatrix>>(CMatrix::identity(),
                                                                                                 CMatrix::identity());
    mul->setLeftValue(constant.get());
    mul->setRightValue(flat.get());
    product->setTransformValue(mul.get());
    scene->addChild(product.get());
    JPtr<J3DPath> rail = makeJ<J3DPath>();
    rail->setName("Rail");
    rail->getPolylines() = {{true, {{0, 0, 0}, {1, 1, 1}, {2, 0, 0}}}};
    rail->setTransformValue(constant.get()); // the constant again: written again, no index
    scene->addChild(rail.get());

    // A scene stored by reference.
    JPtr<JScene> room = makeJ<JScene>();
    room->setName("Room");
    scene->addChild(room.get());

    // Names: the camera is also a named node and in a node set; the twin only in the set.
    scene->namedNodes["Cam"] = camera;
    scene->namedNodes["Root"] = root;
    scene->namedAnimations["break"] = {0, 2.5f};
    scene->nodeSets["cues"].insert(camera.get());
    scene->nodeSets["cues"].insert(twin.get());
    JScene::CAnimationObject animation;
    animation.vector0 = interpolatorOf(slide.get());
    scene->animationObjects.push_back(animation);
    scene->text = "hello";

    CSceneExternals names;
    names.add(room.get(), "room.scn");
    const std::vector<uint8_t> bytes = bytesOf(*scene, names);
    const std::string dump = dumpOf(bytes);
    // Written again from the scene the reader builds, the file is the same byte for byte.
    SceneFile::Testing::CMemorySceneResources resources;
    resources.file = bytes.data();
    resources.scenes["room.scn"] = room;
    const SceneFile::SceneRecords records = SceneFile::readSceneRecords(bytes.data(), bytes.size());
    JPtr<JScene> read = SceneFile::buildScene(records, resources);
    ASSERT_EQ(read->getNumChildren(), 4u);
    CSceneExternals namesAgain;
    namesAgain.add(read->getChild(3), "room.scn");
    const std::vector<uint8_t> again = bytesOf(*read, namesAgain);
    EXPECT_EQ(dumpOf(again), dump);
    EXPECT_EQ(again, bytes);
}

TEST(WriteScene, NodesAndValuesMetTwiceAreWrittenOnce)
{
    // A child that is also a named node and in a node set, and a PRST shared by two nodes: the
    // later occurrences are the index of the first.
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    JPtr<JNode> ball = makeJ<JNode>();
    ball->setName("Ball");
    ball->setTransformValue(prs.get());
    JPtr<JNode> shadow = makeJ<JNode>();
    shadow->setName("Shadow");
    shadow->setTransformValue(prs.get());
    scene->addChild(ball.get());
    scene->addChild(shadow.get());
    scene->namedNodes["Ball"] = ball;
    scene->nodeSets["moving"].insert(ball.get());

    Fixture::CSceneWriter w(19);
    defaultSceneHead(w);
    w.i32(2);
    const int32_t ballIndex = w.beginNode("Ball", "NODE");
    const int32_t prsIndex = w.newRef();
    w.tag("PRST")
        .literalVector3(0, 0, 0)
        .literal()
        .floats({0, 0, 0, 1})
        .literalVector3(1, 1, 1)
        .literalVector3(0, 0, 0);
    w.literalU32(0).literalU32(0xFFFFFFFF).literalU32(0).literalU32(0xFFFFFFFF).literalBool(true);
    w.beginNode("Shadow", "NODE");
    w.backRef(prsIndex);
    w.literalU32(0).literalU32(0xFFFFFFFF).literalU32(0).literalU32(0xFFFFFFFF).literalBool(true);
    w.u32(1).string("Ball").backRef(ballIndex);
    w.u32(0).u32(0).null().i32(0).u32(0);
    w.u32(1).string("moving").u32(1).backRef(ballIndex);
    w.string("");
    EXPECT_EQ(bytesOf(*scene), w.bytes());
}

TEST(WriteScene, ClassesWithoutARecordAreErrorsNamingTheClass)
{
    struct Case {
        const char* what;
        std::function<void(JScene&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"derived node", [](JScene& s) { s.addChild(makeJ<Probe::JSpecialGroup>().get()); },
         "Tk3D::saveNode: Unsupported node class 'Tk3D::Probe::JSpecialGroup'"},
        {"matrix value",
         [](JScene& s) {
             JPtr<JNode> node = makeJ<JNode>();
             node->setTransformValue(makeJ<Probe::JSkewValue>().get());
             s.addChild(node.get());
         },
         "Tk3D::saveValue<CMatrix>: Unsupported class 'Tk3D::Probe::JSkewValue'"},
        {"float value", [](JScene& s) { s.time = makeJ<JValue<float>>(1.0f); },
         "Tk3D::saveValue<float>: Unsupported class 'Tk3D::JValue<float>'"},
        {"mask value",
         [](JScene& s) {
             JPtr<JNode> node = makeJ<JNode>();
             node->setMaskValue(0, makeJ<JValue<unsigned long>>(3ul).get(), 1);
             s.addChild(node.get());
         },
         "Tk3D::saveValue<T>: Unsupported class 'Tk3D::JValue<unsigned long>'"},
        {"new bounds value",
         [](JScene& s) {
             JPtr<JGroup> group = makeJ<JGroup>();
             group->setBoundsValue(makeJ<JValue<CBoundingBoxf>>(CBoundingBoxf()).get());
             s.addChild(group.get());
         },
         "Tk3D::saveValue<T>: Unsupported class 'CBoundingBoxf'"},
        {"record kind no module registered", [](JScene& s) { s.namedTextureMaps["map"] = makeJ<JNode>(); },
         "Tk3D::CSceneWriter: no writer for the texture map 'Tk3D::JNode'"},
    };
    for (const Case& c : cases) {
        JPtr<JScene> scene = makeJ<JScene>();
        c.build(*scene);
        EXPECT_EQ(saveErrorOf(*scene), c.message) << c.what;
    }
}

TEST(WriteScene, AFailedSaveLeavesNoFileAndTheOldFileAsItWas)
{
    const Tk3D::Testing::TempFolder folder("tk-write-scene");
    const std::string path = (folder / "table.scn").string();

    JPtr<JScene> refused = makeJ<JScene>();
    refused->addChild(makeJ<Probe::JSpecialGroup>().get());
    EXPECT_THROW(saveSceneFile(path, *refused, {}), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(path));

    JPtr<JScene> scene = makeJ<JScene>();
    scene->text = "first";
    saveSceneFile(path, *scene, {});
    EXPECT_THROW(saveSceneFile(path, *refused, {}), std::runtime_error);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> kept{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(kept, bytesOf(*scene));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary file is left";
}

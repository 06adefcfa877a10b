// Reading scene records: fixtures of every version, the exact error texts, and the format's edge
// cases (unaligned fields after bool literals, records that take no table entry, kind mismatches).
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <stdexcept>

#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/SceneDump.h"
#include "engine/scenefile/tests/SceneFixtures.h"
#include "engine/scenefile/tests/SceneWriter.h"

using namespace Tk3D::SceneFile;
using namespace Tk3D::SceneFile::Testing;

namespace {

// Offsets in the result count from the first byte of `bytes`, so tests that follow them keep the
// buffer in a variable of its own.
SceneRecords read(const std::vector<uint8_t>& bytes)
{
    return readSceneRecords(bytes.data(), bytes.size());
}

// Writes the scene head and one child, lets `child` write it, then closes an empty scene body.
template <class WriteChild>
std::vector<uint8_t> sceneWithChild(int32_t version, WriteChild child, const std::vector<std::string>& names = {})
{
    // The scene is table entry 0 and the child, if it starts with beginNode, entry 1; the indices
    // in the tests below rest on this.
    CSceneWriter w(version, names);
    w.sceneHead().i32(1);
    child(w);
    w.emptySceneTail();
    return w.bytes();
}

// The malformed case is caught before the general type and gets a prefix, so a test that expects
// the text of an unsupported tag can't pass on a file that was refused as malformed.
std::string runtimeErrorText(const std::vector<uint8_t>& bytes)
{
    try {
        read(bytes);
    } catch (const CMalformedSceneFile& e) {
        return std::string("malformed: ") + e.what();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

class EveryVersion : public ::testing::TestWithParam<int32_t> {};

TEST_P(EveryVersion, FullFixtureReadsIntoTheExpectedStructure)
{
    const std::vector<uint8_t> bytes = writeFullScene(GetParam());
    const SceneRecords records = read(bytes);
    EXPECT_EQ(dumpRecords(records), expectedFullSceneDump(GetParam()));
}

TEST_P(EveryVersion, EmptySceneHasOnlyTheSceneEntry)
{
    const std::vector<uint8_t> bytes = writeEmptyScene(GetParam());
    const SceneRecords records = read(bytes);
    EXPECT_EQ(records.table.size(), 1u);
    EXPECT_TRUE(records.scene.children.empty());
    EXPECT_TRUE(records.scene.time.isNone());
    EXPECT_EQ(records.scene.hasText, GetParam() >= 19);
}

// Range leaves out its end, so this runs versions 11 to 19.
INSTANTIATE_TEST_SUITE_P(Versions, EveryVersion, ::testing::Range(11, 20), Tk3D::Testing::CaseName());

TEST(SceneVersion, OutsideElevenToNineteenFailsWithTheVersionText)
{
    // 10 and 20 are the nearest values outside the range. -1 also shows that the version is read
    // as signed, since the text must print it as -1.
    for (int32_t version : {10, 20, 0, -1, 1000}) {
        CSceneWriter w(version);
        try {
            read(w.bytes());
            FAIL() << version;
        } catch (const CVersionError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid scene file version " + std::to_string(version) +
                                                 " (must be greater 10 and less or equal 19)");
        }
    }
}

TEST(SceneTags, UnknownTagsFailWithTheirOwnText)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* text;
    };
    // Each file is correct up to the tag under test, so the text shows which kind of record the
    // reader expected at that position.
    const Case cases[] = {
        {"node", sceneWithChild(19, [](CSceneWriter& w) { w.beginNode("n", "NOPE"); }), UnsupportedTag::Node},
        {"float",
         sceneWithChild(19,
                        [](CSceneWriter& w) {
                            w.beginNode("c", "CAME");
                            w.newRef();
                            // VALU is accepted as a matrix constant at a transform, but not where
                            // the camera's field of view needs a float.
                            w.tag("VALU");
                        }),
         UnsupportedTag::Float},
        {"matrix",
         sceneWithChild(19,
                        [](CSceneWriter& w) {
                            w.beginNode("n", "NODE");
                            w.newRef();
                            w.tag("ALPH");
                        }),
         UnsupportedTag::Matrix},
        {"u32 path only",
         sceneWithChild(19,
                        [](CSceneWriter& w) {
                            w.beginNode("n", "NODE");
                            // The literal fills the transform, so the next reference is the first
                            // of the four masks.
                            w.literalIdentity();
                            w.newRef();
                            w.tag("ALPH");
                        }),
         UnsupportedTag::Other},
        {"bounds record",
         sceneWithChild(18,
                        [](CSceneWriter& w) {
                            w.beginNode("g", "GROU");
                            // With no children, the next reference is the group's bounds.
                            w.i32(0);
                            w.newRef();
                            w.tag("PATH");
                        }),
         UnsupportedTag::Other},
        {"material",
         sceneWithChild(19,
                        [](CSceneWriter& w) {
                            w.beginNode("m", "MGRO");
                            // No data and no collision data, then one material, whose record
                            // starts at the next reference.
                            w.null().null().u32(1);
                            w.newRef();
                            w.i32(0);
                            w.newRef();
                            w.tag("PATH");
                        }),
         UnsupportedTag::Material},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtimeErrorText(c.file), c.text) << c.what;
}

TEST(SceneRecordsEdges, BoolLiteralLeavesTheNextReferenceUnaligned)
{
    const auto bytes = sceneWithChild(19, [](CSceneWriter& w) {
        w.beginNode("g", "GROU");
        w.i32(2);
        w.beginNode("a", "NODE");
        w.plainTail(); // ends with a one-byte bool literal
        w.beginNode("b", "NODE");
        w.plainTail();
        // Both children are complete here; these six floats are the group's own bounds, its two
        // corners, and the plain tail after them is the group's too.
        w.literal().floats({0, 0, 0, 1, 1, 1});
        w.plainTail();
    });
    const SceneRecords r = read(bytes);
    ASSERT_EQ(r.table.size(), 4u);
    // The scene is entry 0, the group 1, "a" 2 and "b" 3. `nodes` leaves out the scene, so here a
    // node's place in it is its table index less one: "b" is nodes[2].
    EXPECT_EQ(std::get<GroupBody>(r.nodes[0].body).children, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(r.nodes[2].name, "b");
}

TEST(SceneRecordsEdges, MatrixConstantAndNullTextureTakeNoEntry)
{
    const auto bytes = sceneWithChild(19, [](CSceneWriter& w) {
        w.beginNode("a", "NODE");
        w.unindexedRef().tag("VALU").identity();
        // The four masks, then the visibility: the plain tail written by hand, because its
        // transform has to be the matrix constant.
        for (int i = 0; i < 4; ++i)
            w.literalU32(0);
        w.literalBool(true);
    });
    const SceneRecords r = read(bytes);
    // The scene and the node; had the constant taken an entry, every later back reference would be
    // off by one.
    EXPECT_EQ(r.table.size(), 2u);
    EXPECT_EQ(r.nodes[0].transform.form, ValueRef::Form::MatrixConstant);

    // A material with a texture whose name offset is -1: the next record takes that index.
    const auto withTexture = sceneWithChild(
        13,
        [](CSceneWriter& w) {
            w.beginNode("m", "MGRO");
            w.null().u32(1); // no collision-data reference before version 15
            w.newRef();      // material #2
            w.i32(0).literal().floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).literalFloat(0);
            w.u32(0).u32(0).u32(0).u32(0);
            w.i32(0).i32(0).i32(0).i32(0);
            // Two textures, "t" and "u". The first is a reference that takes no index in the
            // writer and has no name.
            w.i32(2).string("t").unindexedRef().i32(-1);
            w.string("u");
            // Checks the writer's own count: scene 0, model group 1, material 2, so "u" must get 3
            // although "t" came before it.
            EXPECT_EQ(w.newRef(), 3);
            w.i32(w.nameOffset(0));
            w.backRef(3); // an effect position naming a texture: null
            w.i32(0);
            w.plainTail();
        },
        {"x.dds"});
    const SceneRecords t = read(withTexture);
    ASSERT_EQ(t.materials.size(), 1u);
    EXPECT_EQ(t.materials[0].textures[0].entry, kNoEntry);
    EXPECT_EQ(t.materials[0].textures[1].entry, 3);
    EXPECT_EQ(t.materials[0].effect, kNoEntry);
}

TEST(SceneRecordsEdges, BackReferenceOfAnotherKindIsAMismatchNotAnError)
{
    const auto bytes = sceneWithChild(19, [](CSceneWriter& w) {
        w.beginNode("c", "CAME");
        w.backRef(1); // the camera itself where a float value is expected
        // Field of view mode, near and far planes. They follow the mismatched word, so the reader
        // has to go on in step after it.
        w.u32(0).literalFloat(1).literalFloat(2);
        w.plainTail();
    });
    const SceneRecords r = read(bytes);
    // The form is kept in the record, and buildScene binds null for it, as it does for -1.
    EXPECT_EQ(std::get<CameraBody>(r.nodes[0].body).fov.form, ValueRef::Form::Mismatch);
}

TEST(SceneRecordsEdges, ObsoleteSoundFieldOnlyUpToVersionThirteen)
{
    for (int32_t version : {13, 14}) {
        const auto bytes = sceneWithChild(version, [version](CSceneWriter& w) {
            w.beginNode("s", "SND3");
            w.null().u8(1).literalFloat(1).literalFloat(2);
            // Only version 13 has the extra word, here naming the scene. Reading it at 14, or
            // passing over it at 13, would shift the values after it, so the checks look at 3 and
            // 5, which both come later.
            if (version == 13)
                w.backRef(0);
            w.literalFloat(3).literalFloat(4).literalFloat(5);
            w.plainTail();
        });
        const SceneRecords r = read(bytes);
        const SoundBody& s = std::get<SoundBody>(r.nodes[0].body);
        // The five literals are 1 to 5 in file order, so values[2] is the first one after the
        // obsolete field.
        EXPECT_EQ(r.read<float>(s.values[2].literalOffset), 3.0f) << version;
        EXPECT_EQ(r.read<float>(s.values[4].literalOffset), 5.0f) << version;
    }
}

TEST(SceneRecordsEdges, DataBlocksAreViewsIntoTheFile)
{
    const std::vector<uint8_t> bytes = writeFullScene(19);
    const SceneRecords r = read(bytes);
    ASSERT_EQ(r.dataBlocks.size(), 2u);
    EXPECT_EQ(r.dataBlocks[0].size, 5u);
    // The last of the block's 5 bytes has the value 5, which shows that the offset points at the
    // first byte of the data and not at its size word.
    EXPECT_EQ(r.bytes[r.dataBlocks[0].offset + 4], 5);
    // This is alignment within the file; the address in memory is aligned only if the buffer
    // itself is.
    EXPECT_EQ(r.dataBlocks[0].offset % 4, 0u);
}

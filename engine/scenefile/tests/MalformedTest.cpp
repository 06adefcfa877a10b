// Malformed scene files fail with CMalformedSceneFile and never read outside the file: every
// truncation, counts past the end, names outside the name block, invalid references and cycles.
#include <gtest/gtest.h>

#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/SceneFixtures.h"
#include "engine/scenefile/tests/SceneWriter.h"

using namespace Tk3D::SceneFile;
using namespace Tk3D::SceneFile::Testing;

namespace {

// Only CMalformedSceneFile counts as a pass. An error of an unrelated type leaves this function
// and fails the calling test, and a file that reads without error gives false.
bool isMalformed(const std::vector<uint8_t>& bytes)
{
    try {
        readSceneRecords(bytes.data(), bytes.size());
    } catch (const CMalformedSceneFile&) {
        return true;
    }
    return false;
}

// A scene whose body starts with `body` (written after the scene head); the rest is left out, so
// the case must fail before the end is reached.
template <class Body>
std::vector<uint8_t> scene(Body body, int32_t version = 19)
{
    // The one name makes a name block of 10 bytes: the size word counts its own 4 bytes, then
    // "a.dds" and its zero byte take 6. The name offset cases below depend on this size.
    CSceneWriter w(version, {"a.dds"});
    w.sceneHead();
    body(w);
    return w.bytes();
}

} // namespace

TEST(MalformedScene, EveryTruncationFailsCleanly)
{
    // 11 is the lowest version accepted. The others lie around layout changes: the obsolete sound
    // field is read up to 13, the collision-data reference from 15 and the scene text from 19.
    for (int32_t version : {11, 13, 15, 19}) {
        const std::vector<uint8_t> full = writeFullScene(version);
        // The full size is left out because the whole file is well formed; size 0 tests an empty
        // input.
        for (std::size_t size = 0; size < full.size(); ++size) {
            // A copy of exactly `size` bytes, so that the sanitizers see any read past it.
            const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(size));
            EXPECT_TRUE(isMalformed(cut)) << "version " << version << " size " << size;
        }
    }
}

TEST(MalformedScene, CasesFailCleanly)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    const std::vector<Case> cases = {
        {"name block larger than the file", {0xff, 0xff, 0, 0, 19, 0, 0, 0}},
        {"name block size below 4", {0, 0, 0, 0, 19, 0, 0, 0}},
        {"huge child count", scene([](CSceneWriter& w) { w.i32(0x7fffffff); })},
        {"huge key count", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("c", "CAME");
             w.newRef();
             w.tag("PATH").literalFloat(0).newRef();
             // 0x20000000 is 2^29, so with a key size that is a multiple of 8 the byte count wraps
             // to 0 in 32 bits. The check against the file's end has to multiply in 64 bits.
             w.u32(0x20000000);
         })},
        {"huge data block", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("s", "SKIN");
             w.u32(0).u32(0).newRef();
             // Added to an offset in 32 bits this size wraps: 0x40 + 0xfffffff0 gives 0x30, which
             // would look as if it lay inside the file.
             w.u32(0xfffffff0);
         })},
        {"huge subset count", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("m", "MGRO");
             w.newRef();
             w.null().u32(0x10000000);
         })},
        {"huge animation object count",
         scene([](CSceneWriter& w) { w.i32(0).i32(0).i32(0).i32(0).null().u32(0xffffffff); })},
        {"group names itself", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("g", "GROU");
             // The scene takes table entry 0 and its first node entry 1, so the group's only child
             // is the group itself, whose record is still being read.
             w.i32(1).backRef(1);
         })},
        {"group names an ancestor", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("g", "GROU");
             w.i32(1).beginNode("h", "GROU");
             // "h" is entry 2 and names entry 1, its parent "g", so the cycle runs through two
             // groups.
             w.i32(1).backRef(1);
         })},
        {"group names the scene", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("g", "GROU");
             w.i32(1).backRef(0);
         })},
        {"scene names itself", scene([](CSceneWriter& w) { w.i32(1).backRef(0); })},
        {"scene among its named nodes", scene([](CSceneWriter& w) { w.i32(0).i32(1).string("me").backRef(0); })},
        {"scene in its node set", scene([](CSceneWriter& w) {
             // The zeros are the counts of children, named nodes, texture maps and materials;
             // after the null time come no animation objects and no named animations. The node set
             // "set" then has entry 0, the scene, as its one member.
             w.i32(0).i32(0).i32(0).i32(0).null().u32(0).i32(0).i32(1).string("set").i32(1).backRef(0);
         })},
        {"path input is the path value itself", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("c", "CAME");
             // newRef returns the table index it takes, so the value can be named from inside its
             // own record before that record is complete.
             const int32_t self = w.newRef();
             w.tag("PATH").backRef(self);
         })},
        {"product factor is the product itself", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("n", "NODE");
             const int32_t self = w.newRef();
             w.tag("MULV").backRef(self);
         })},
        {"value depends on an enclosing value", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("n", "NODE");
             const int32_t outer = w.newRef();
             w.tag("MULV").literalIdentity();
             w.newRef();
             // The second factor takes the enclosing product as its input, so each would need the
             // other to be finished first.
             w.tag("CT32").backRef(outer);
         })},
        {"reference past the table", scene([](CSceneWriter& w) { w.i32(1).backRef(5); })},
        {"negative value reference", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("n", "NODE");
             // -1 at a value position means no value; -3 is neither that nor a table index.
             w.i32(-3);
         })},
        {"literal scene time", scene([](CSceneWriter& w) { w.i32(0).i32(0).i32(0).i32(0).literalFloat(1); })},
        {"negative scene time", scene([](CSceneWriter& w) { w.i32(0).i32(0).i32(0).i32(0).i32(-7); })},
        {"literal animation object", scene([](CSceneWriter& w) {
             w.i32(0).i32(0).i32(0).i32(0).null().u32(1).literal().floats({0, 0, 0});
         })},
        {"name offset inside the size word", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("x", "XREF");
             // Offsets count from the start of the block, whose first 4 bytes are the size word,
             // so the first name is at offset 4.
             w.u32(0);
         })},
        {"name offset past the name block", scene([](CSceneWriter& w) {
             w.i32(1).beginNode("x", "XREF");
             // The block ends at 10, so this is the first offset outside it, where the version
             // word starts.
             w.u32(10);
         })},
        {"record in the obsolete sound field", scene(
                                                   [](CSceneWriter& w) {
                                                       w.i32(1).beginNode("s", "SND3");
                                                       w.null().u8(1).literalFloat(1).literalFloat(1);
                                                       w.newRef();
                                                       // A back reference is accepted in this field at
                                                       // version 13, but a new record is not.
                                                       w.tag("ALPH").i32(1);
                                                   },
                                                   13)},
        {"string without end", scene([](CSceneWriter& w) {
             w.i32(1).newRef();
             w.bytes("abc", 3);
         })},
        {"nesting too deep", scene([](CSceneWriter& w) {
             w.i32(1);
             // Each group is the only child of the one before it, so the depth grows by one each
             // turn and ends above kMaxRecordNesting.
             for (int i = 0; i < kMaxRecordNesting + 2; ++i) {
                 w.beginNode("g", "GROU");
                 w.i32(1);
             }
         })},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(isMalformed(c.file)) << c.what;
}

TEST(MalformedScene, NameWithoutNulInsideTheBlockIsRefused)
{
    // A name block whose last name runs to the block's end without a NUL.
    std::vector<uint8_t> bytes = {12, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 19, 0, 0, 0};
    const std::vector<uint8_t> body = [] {
        CSceneWriter b(19);
        b.sceneHead().i32(1).beginNode("x", "XREF");
        // Offset 4 is the 'a', inside the 12-byte block, so only the missing zero byte can make
        // this name invalid. A scan that ignored the block's end would stop at offset 13, on a
        // zero byte of the version word.
        b.u32(4);
        return b.bytes();
    }();
    // Without names the writer's header is 8 bytes, an empty name block and the version. The
    // handmade header replaces it, so the copy starts after those bytes.
    bytes.insert(bytes.end(), body.begin() + 8, body.end());
    EXPECT_TRUE(isMalformed(bytes));
}

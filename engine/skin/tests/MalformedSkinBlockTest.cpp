// Blocks that lie about their counts or indices are refused before anything is built from them,
// each with a message that says what does not fit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/skin/SkinMeshFormat.h"
#include "engine/skin/tests/SkinBlockWriter.h"
#include "tests/support/CaseName.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// The bytes come from a function, so a block is built when its test runs and not while the table
// is initialised. The message is a fragment: a case may leave out the byte position.
struct CMalformed {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    const char* message;
};

// The change is made before the block is written, so real counts follow the edited arrays. A
// changed fvf also alters the vertex count, which is the byte count divided by the vertex size.
std::vector<uint8_t> strip(const std::function<void(TestSkinBlock&)>& change)
{
    TestSkinBlock b = twoBoneStrip(0xFFFFFFFF, 0);
    change(b);
    return b.build();
}

// A keep above the full size would pad with zeros instead of cutting.
std::vector<uint8_t> cut(size_t keep)
{
    std::vector<uint8_t> bytes = twoBoneStrip(0xFFFFFFFF, 0).build();
    bytes.resize(keep);
    return bytes;
}

// The positions follow from the strip's layout: a header of 12 bytes, 10 vertices of 28, then 8
// faces with 6 bytes of indices, 4 of attribute id and 12 of adjacency. The indices thus start at
// byte 292, and index 4 lies at byte 300. The bone count lies at 468. A bone takes a matrix of 64
// bytes, its count and 8 bytes for each of its 6 influences, which puts the influences of bone 1
// at byte 656, with 48 bytes left. Four bones would need at least 272 bytes where 232 remain.
const CMalformed kCases[] = {
    {"Empty", [] { return std::vector<uint8_t>{}; }, "header: 4 bytes needed, 0 bytes left at byte 0"},
    {"HeaderCut", [] { return cut(10); }, "header: 4 bytes needed, 2 bytes left at byte 8"},
    {"TransformedPosition", [] { return strip([](TestSkinBlock& b) { b.fvf = 0x044; }); },
     "vertex format 0x44 has no untransformed xyz position at byte 0"},
    {"BlendWeightsAlready", [] { return strip([](TestSkinBlock& b) { b.fvf = 0x008; }); },
     "vertex format 0x8 has no untransformed xyz position"},
    {"UnknownBits", [] { return strip([](TestSkinBlock& b) { b.fvf = kStripFvf | 0x1000; }); },
     "vertex format 0x1052 has bits 0x1000 that skinned vertices cannot have"},
    {"NineTextureSets", [] { return strip([](TestSkinBlock& b) { b.fvf = 0x902; }); },
     "vertex format 0x902 has 9 texture sets, more than 8"},
    {"TooManyVertices", [] { return strip([](TestSkinBlock& b) { b.vertexCountOverride = 0x7FFFFFFF; }); },
     "vertices: array of 2147483647 elements of 28 bytes runs past the end"},
    {"TooManyFaces", [] { return strip([](TestSkinBlock& b) { b.faceCountOverride = 100000; }); },
     "face count 100000 exceeds the remaining bytes"},
    {"FaceNamesNoVertex", [] { return strip([](TestSkinBlock& b) { b.indices[4] = 10; }); },
     "face 1 names vertex 10 of 10 at byte 300"},
    {"AdjacencyNamesNoFace", [] { return strip([](TestSkinBlock& b) { b.adjacency[7] = 8; }); },
     "face 2 is adjacent to face 8 of 8"},
    {"TooManyBones", [] { return strip([](TestSkinBlock& b) { b.boneCountOverride = 4; }); },
     "bone count 4 exceeds the remaining bytes"},
    {"TooManyInfluences", [] { return strip([](TestSkinBlock& b) { b.bones[1].countOverride = 1000; }); },
     "bone 1 influence count 1000 exceeds the remaining bytes (48 bytes left, at least 8 bytes each)"},
    {"BoneMovesNoVertex", [] { return strip([](TestSkinBlock& b) { b.bones[0].influences[2].first = 99; }); },
     "bone 0 moves vertex 99 of 10"},
    {"WeightsCut", [] { return cut(twoBoneStrip(0xFFFFFFFF, 0).build().size() - 4); },
     "bone 1 influence count 6 exceeds the remaining bytes (44 bytes left, at least 8 bytes each) at byte 656"},
    {"BoneCountMissing", [] { return cut(12 + 10 * 28 + 8 * 22); }, "bone count: 4 bytes needed, 0 bytes left"},
};

class MalformedSkinBlock : public testing::TestWithParam<CMalformed> {};

} // namespace

TEST_P(MalformedSkinBlock, IsRefusedWithItsMessage)
{
    const std::vector<uint8_t> bytes = GetParam().bytes();
    // An exception of another type is not caught here, so the test framework reports it as a
    // failure.
    try {
        readSkinMeshBlock(bytes);
        FAIL() << "accepted";
    } catch (const CSkinMeshFormatError& e) {
        const std::string message = e.what();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(message.rfind("Skinned mesh data: ", 0), 0u) << message;
        EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, MalformedSkinBlock, testing::ValuesIn(kCases), CaseName());

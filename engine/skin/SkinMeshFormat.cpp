/*
 * Parses the data block of a skinned mesh in one forward pass and refuses it at the first thing
 * that does not fit. The order of reads matters: the vertex format is checked before its size is
 * used to step over the vertices, and the vertex and face counts must be known before indices are
 * compared with them. A CField shared with the reader's failure handler holds the name of what is
 * being read, so a failed read can say where it happened. The returned block points into the
 * caller's bytes, which must outlive it.
 */
#include "engine/skin/SkinMeshFormat.h"

#include <string>

#include "engine/bytes/ByteReader.h"
#include "engine/core/VertexFormat.h"
#include "engine/text/Format.h"

namespace Tk3D {
namespace {

// Every bit a skinned vertex format may have: an xyz position, normal, point size, colours and up
// to eight texture sets of any size.
constexpr uint32_t kAllowedBits = Fvf::XYZ | Fvf::Normal | Fvf::PointSize | Fvf::Diffuse | Fvf::Specular |
                                  Fvf::TexCountMask | Fvf::TexCoordSizeMask;

// Each face takes 6 bytes of indices, 4 of attribute id and 12 of adjacency; each bone at least
// its matrix and count; each influence a vertex index and a weight.
constexpr size_t kFaceBytes = 22;
constexpr size_t kBoneBytes = 68;
constexpr size_t kInfluenceBytes = 8;

std::string hex(uint32_t value)
{
    return formatString("0x%X", value);
}

// The field being read, named in the message of a read that runs past the end.
struct CField {
    std::string name;
};

// The reader calls this when a read fails; context is the CField given to onFail, so the name used
// is the one set last before the failure. It must not return, or the parse would go on with bad
// data.
[[noreturn]] void throwFormatError(void* context, const CByteFailure& failure)
{
    const auto& field = *static_cast<const CField*>(context);
    std::string what = failure.message;
    // Messages of these two faults already say what they are about, so a prefix such as "face
    // indices: " would repeat it.
    const bool countNamed = failure.fault == ByteFault::Format || failure.fault == ByteFault::CountTooLarge;
    if (!countNamed && !field.name.empty())
        what = field.name + ": " + what;
    throw CSkinMeshFormatError("Skinned mesh data: " + what + " at byte " + std::to_string(failure.position));
}

void checkFormat(const CByteReader& in, size_t at, uint32_t code)
{
    if ((code & Fvf::PositionMask) != Fvf::XYZ)
        in.failAt(at, "vertex format " + hex(code) + " has no untransformed xyz position");
    if (code & ~kAllowedBits)
        in.failAt(at, "vertex format " + hex(code) + " has bits " + hex(code & ~kAllowedBits) +
                          " that skinned vertices cannot have");
    if (Fvf::texCount(code) > Fvf::MaxTexCount)
        in.failAt(at, "vertex format " + hex(code) + " has " + std::to_string(Fvf::texCount(code)) +
                          " texture sets, more than " + std::to_string(Fvf::MaxTexCount));
}

void readFaces(CByteReader& in, CField& field, CSkinMeshBlock& block)
{
    const uint32_t n = block.vertexCount, f = block.faceCount;
    field.name = "face indices";
    const size_t indicesAt = in.position();
    block.indices = in.arrayBytes(f, 6).data();
    field.name = "attribute ids";
    block.attributeIds = in.arrayBytes(f, 4).data();
    field.name = "adjacency";
    const size_t adjacencyAt = in.position();
    block.adjacency = in.arrayBytes(f, 12).data();
    // i counts face corners: corner 7 is the second of face 2, its index lies 14 bytes into the
    // indices and its neighbour 28 bytes into the adjacency.
    for (size_t i = 0; i < size_t(f) * 3; ++i) {
        if (block.index(i) >= n)
            in.failAt(indicesAt + 2 * i, "face " + std::to_string(i / 3) + " names vertex " +
                                             std::to_string(block.index(i)) + " of " + std::to_string(n));
        const uint32_t neighbour = block.adjacent(i);
        if (neighbour != kNoAdjacentFace && neighbour >= f)
            in.failAt(adjacencyAt + 4 * i, "face " + std::to_string(i / 3) + " is adjacent to face " +
                                               std::to_string(neighbour) + " of " + std::to_string(f));
    }
}

void readBones(CByteReader& in, CField& field, CSkinMeshBlock& block)
{
    field.name = "bone count";
    const uint32_t b = in.u32();
    // Checked before the resize, so that a corrupt count cannot ask for a huge allocation.
    in.checkCount(b, kBoneBytes, "bone");
    block.bones.resize(b);
    for (uint32_t i = 0; i < b; ++i) {
        CSkinBoneRecord& bone = block.bones[i];
        field.name = "bone " + std::to_string(i);
        // Copied and not cast, since the block has no padding and the matrix may lie at any
        // address.
        std::memcpy(static_cast<void*>(&bone.bind), in.bytes(sizeof(CMatrix)).data(), sizeof(CMatrix));
        bone.influenceCount = in.u32();
        const std::string influences = field.name + " influence";
        in.checkCount(bone.influenceCount, kInfluenceBytes, influences.c_str());
        const size_t verticesAt = in.position();
        bone.vertices = in.arrayBytes(bone.influenceCount, 4).data();
        bone.weights = in.arrayBytes(bone.influenceCount, 4).data();
        for (uint32_t k = 0; k < bone.influenceCount; ++k)
            if (bone.vertex(k) >= block.vertexCount)
                in.failAt(verticesAt + 4 * size_t(k), "bone " + std::to_string(i) + " moves vertex " +
                                                          std::to_string(bone.vertex(k)) + " of " +
                                                          std::to_string(block.vertexCount));
    }
}

} // namespace

CSkinMeshBlock readSkinMeshBlock(std::span<const uint8_t> bytes)
{
    CField field{"header"};
    CByteReader in(bytes);
    in.onFail(&throwFormatError, &field);
    CSkinMeshBlock block;
    block.fvf = in.u32();
    checkFormat(in, 0, block.fvf);
    block.vertexSize = fvfVertexSize(block.fvf);
    block.vertexCount = in.u32();
    block.faceCount = in.u32();
    field.name = "vertices";
    block.vertices = in.arrayBytes(block.vertexCount, block.vertexSize).data();
    // One check covers the three face arrays together: 10 faces need 220 more bytes.
    in.checkCount(block.faceCount, kFaceBytes, "face");
    readFaces(in, field, block);
    readBones(in, field, block);
    return block;
}

} // namespace Tk3D

// Conversion of a skinned mesh into a blended mesh that the fixed-function pipeline deforms by
// itself: faces are grouped into bone combinations, each drawn with the world matrices of its
// bones set, and every vertex carries its blend weights (and, for indexed blending, the palette
// slots of its bones) right after its position.
//
//   CBlendedMesh plain = convertToBlendedMesh(info, mesh);               // D3DRS_VERTEXBLEND
//   CBlendedMesh indexed = convertToIndexedBlendedMesh(info, mesh, 8);   // + INDEXEDVERTEXBLENDENABLE
//
// Contracts:
// - The input mesh has info.vertexCount() vertices of the layout info.fvf(), whose position is an
//   untransformed xyz; indices name vertices below that count. Otherwise std::invalid_argument.
// - Influences below the minimum influence of `info` are left out; the others are stored as given.
// - Faces are sorted by attribute id (keeping their order within an id) and then grouped: a face
//   joins the current combination of its attribute id while the bones of all its faces fit the
//   combination's slots, else it starts the next one. The output attribute of a face is the index
//   of its combination, so subset i is combination i.
// - A vertex used by several combinations is copied into each, since its weights follow the slot
//   order of the combination.
// - Plain blending: every combination has maxInfluences slots (the most bones one face uses), its
//   bones ascending and unused slots kNoBone; a vertex stores the weights of the first
//   maxInfluences - 1 slots (the device gives the last slot the rest).
// - Indexed blending: every combination has paletteSize slots; a vertex stores the weights of its
//   first maxInfluences - 1 bones and a packed word of four palette slots (its bones in ascending
//   order, 0 where unused). A face whose bones do not fit the palette is refused.
// - More than four influences (plain: bones of one face; indexed: bones of one vertex) are more
//   than the device can blend: std::invalid_argument.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/d3dx_skin/SkinInfo.h"

namespace Tk3D {

constexpr uint32_t kNoBone = 0xFFFFFFFF;
// The most matrices the fixed-function pipeline blends one vertex with.
constexpr uint32_t kMaxBlendMatrices = 4;

// A mesh as plain arrays.
struct CMeshArrays {
    std::span<const uint8_t> vertices;      // vertex count x the layout's vertex size
    std::span<const uint32_t> indices;      // three per face
    std::span<const uint32_t> attributeIds; // one per face
};

struct CBoneCombination {
    uint32_t attributeId = 0;
    uint32_t faceStart = 0, faceCount = 0;
    uint32_t vertexStart = 0, vertexCount = 0;
    std::vector<uint32_t> bones; // one per slot; kNoBone for an unused slot

    // The bones that are not kNoBone, in slot order.
    std::vector<uint32_t> usedBones() const;
};

struct CBlendedMesh {
    uint32_t fvf = 0;
    uint32_t vertexSize = 0;
    uint32_t maxInfluences = 0; // plain: most bones of a face; indexed: most bones of a vertex
    std::vector<CBoneCombination> combinations;
    std::vector<uint8_t> vertices;     // vertexCount() x vertexSize
    std::vector<uint32_t> indices;     // three per face
    std::vector<uint32_t> attributes;  // per face: its combination
    std::vector<uint32_t> faceRemap;   // per face: the input face it was
    std::vector<uint32_t> vertexRemap; // per vertex: the input vertex it was copied from

    uint32_t vertexCount() const { return uint32_t(vertexRemap.size()); }
    uint32_t faceCount() const { return uint32_t(attributes.size()); }
};

CBlendedMesh convertToBlendedMesh(const CSkinInfo& info, const CMeshArrays& mesh);
CBlendedMesh convertToIndexedBlendedMesh(const CSkinInfo& info, const CMeshArrays& mesh, uint32_t paletteSize);

} // namespace Tk3D

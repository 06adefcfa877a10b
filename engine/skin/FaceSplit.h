// The split of a skinned mesh's faces between the device and the processor. Faces whose blending
// the device can do go to the hardware group, the others to the software group; each group gets
// its own numbering of faces and vertices, so a vertex used by both groups is in both.
//
// Numbering orders: faces in block order; within a face, its bones ascending (software bones get
// compact numbers 0, 1, 2, ... when first met) and its corners in order (a vertex gets the group's
// next number when first met, and its influences are then appended to its bones' lists).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/skin/SkinLimits.h"
#include "engine/skin/SkinMeshFormat.h"
#include "engine/skin/VertexInfluences.h"
#include "platform/d3dx_skin/BlendedMesh.h"
#include "platform/d3dx_skin/SkinInfo.h"

namespace Tk3D {

struct CSkinFaceGroup {
    std::vector<uint32_t> faces;        // the block's face of each group face, ascending
    std::vector<uint32_t> vertices;     // the block's vertex of each group vertex
    std::vector<uint32_t> indices;      // three group vertices per group face
    std::vector<uint32_t> attributeIds; // per group face, as in the block
    std::vector<uint32_t> adjacency;    // three per group face: group faces, or kNoAdjacentFace
    // Per bone of the block: the group vertices it moves, with their weights.
    std::vector<std::vector<CSkinInfo::CInfluence>> influences;

    bool empty() const { return faces.empty(); }
    uint32_t faceCount() const { return uint32_t(faces.size()); }
    uint32_t vertexCount() const { return uint32_t(vertices.size()); }
    // The group's vertices copied out of the block, in group order.
    std::vector<uint8_t> vertexBytes(const CSkinMeshBlock& block) const;
    CMeshArrays arrays(const std::vector<uint8_t>& vertexBytes) const { return {vertexBytes, indices, attributeIds}; }
};

struct CFaceSplit {
    CSkinFaceGroup hardware;
    CSkinFaceGroup software;
    // (bone, compact number) of every bone of the software group, bones ascending.
    std::vector<std::pair<uint32_t, uint32_t>> softwareBones;
};

// How many bones a face needs the device to blend: with indexed blending the most any of its three
// vertices has, else the number of distinct bones of the three.
uint32_t faceNeed(const CVertexInfluences& influences, const uint32_t corners[3], bool indexed);

// A face goes to the software group when it needs more than the blend limit, or, with indexed
// blending, when its bones do not fit the palette.
CFaceSplit splitFaces(const CSkinMeshBlock& block, const CVertexInfluences& influences, const CSkinLimits& limits);

} // namespace Tk3D

// The data block of a skinned mesh, as scene files carry it (little-endian, no padding):
//
//   u32 fvf, u32 n (vertices), u32 f (faces)
//   n vertices of the fvf's size
//   f x 3 u16 vertex indices, f x u32 attribute ids, f x 3 u32 adjacent faces (0xFFFFFFFF: none)
//   u32 b (bones), then per bone: 64-byte bind matrix, u32 k, k u32 vertex indices, k f32 weights
//
// Reading checks every count, index and length against the bytes that are really there and
// against the other counts; arrays stay in place in the block and are read through the accessors.
// Bytes after the last bone are not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D {

class CSkinMeshFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr uint32_t kNoAdjacentFace = 0xFFFFFFFF;

struct CSkinBoneRecord {
    CMatrix bind;
    uint32_t influenceCount = 0;
    const uint8_t* vertices = nullptr; // influenceCount u32, each below the vertex count
    const uint8_t* weights = nullptr;  // influenceCount f32

    uint32_t vertex(size_t i) const { return load<uint32_t>(vertices, i); }
    float weight(size_t i) const { return load<float>(weights, i); }

    template <class T>
    static T load(const uint8_t* p, size_t i)
    {
        T v;
        std::memcpy(&v, p + sizeof(T) * i, sizeof(T));
        return v;
    }
};

struct CSkinMeshBlock {
    uint32_t fvf = 0;
    uint32_t vertexSize = 0;
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    const uint8_t* vertices = nullptr;     // vertexCount x vertexSize
    const uint8_t* indices = nullptr;      // faceCount x 3 u16, each below vertexCount
    const uint8_t* attributeIds = nullptr; // faceCount u32
    const uint8_t* adjacency = nullptr;    // faceCount x 3 u32, each below faceCount or kNoAdjacentFace
    std::vector<CSkinBoneRecord> bones;

    uint16_t index(size_t i) const { return CSkinBoneRecord::load<uint16_t>(indices, i); }
    uint32_t attributeId(size_t face) const { return CSkinBoneRecord::load<uint32_t>(attributeIds, face); }
    uint32_t adjacent(size_t i) const { return CSkinBoneRecord::load<uint32_t>(adjacency, i); }
    uint32_t boneCount() const { return uint32_t(bones.size()); }
};

// Reads a block; throws CSkinMeshFormatError ("Skinned mesh data: ...") naming what does not fit
// and where.
CSkinMeshBlock readSkinMeshBlock(std::span<const uint8_t> bytes);

} // namespace Tk3D

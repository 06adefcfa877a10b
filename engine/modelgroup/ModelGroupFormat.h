// The model-group data block: meshes, the sorted (transparent) block with its sort tree, the solid
// tree, the attribute table and the lightmaps. Reading checks every count, index and length
// against the bytes that are really there; arrays stay in place in the block and are read through
// the accessors below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/bytes/ByteOrder.h"

namespace Tk3D {

class CModelGroupFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int32_t kNoChild = -1;
// The shared 64 KB index buffer holds 32768 indices: the sorted block emits at most this many
// triangles per frame.
constexpr uint32_t kMaxSortedTriangles = 10922;
// The 16-bit indices of a mesh address at most this many vertices.
constexpr uint32_t kMaxMeshVertices = 65536;
// Segment tracing recurses once per tree level.
constexpr uint32_t kMaxSolidTreeDepth = 2048;

struct CMeshBlock {
    uint32_t vertexCount = 0;
    uint32_t fvf = 0;
    uint32_t vertexSize = 0;
    const uint8_t* vertices = nullptr; // vertexCount x vertexSize bytes
    uint32_t triangleCount = 0;
    const uint8_t* indices = nullptr;      // triangleCount x 3 u16, each below vertexCount
    const uint8_t* attributeIds = nullptr; // triangleCount x u32

    bool isEmpty() const { return vertexCount == 0 || triangleCount == 0; }
    uint16_t index(size_t i) const { return loadLittle<uint16_t>(indices, i); }
    uint32_t attributeId(size_t t) const { return loadLittle<uint32_t>(attributeIds, t); }
};

struct CSortNodeRecord {
    int32_t front = kNoChild;
    int32_t back = kNoChild;
    float a = 0, b = 0, c = 0, d = 0;
    uint32_t countA = 0;
    const uint8_t* listA = nullptr; // countA x u16 sorted-triangle numbers
    uint32_t countB = 0;
    const uint8_t* listB = nullptr;
};

struct CSolidNodeRecord {
    int32_t front = kNoChild;
    int32_t back = kNoChild;
    float nx = 0, ny = 0, nz = 0, d = 0;
    uint32_t leaf = 0;
};

struct CAttributeRecord {
    int32_t reservedCount = -1;
    const uint8_t* reservedWords = nullptr;
    uint32_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    float reservedFloat = -3.4028235e38f;
    int32_t mesh = 0;
    int32_t material = 0;
    int32_t lightmap = -1;
    uint32_t id = 0;
};

struct CLightmapRecord {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* pixels = nullptr; // width x height X8R8G8B8, rows top to bottom
};

struct CModelGroupBlock {
    uint32_t version = 0;
    std::vector<CMeshBlock> meshes;
    CMeshBlock sorted;                        // its attribute ids index the attribute table
    std::vector<CSortNodeRecord> sortNodes;   // node 0 is the root
    std::vector<CSolidNodeRecord> solidNodes; // node 0 is the root
    std::vector<CAttributeRecord> attributes; // entry n has id n
    std::vector<CLightmapRecord> lightmaps;

    bool hasSorted() const { return !sorted.isEmpty(); }
};

enum class BlockScope {
    Whole,      // a model group's own block: everything
    SubsetOnly, // a placed subset's block: meshes, sorted block and solid tree; no tables
};

// Reads a block of `size` bytes; throws CModelGroupFormatError naming what does not fit.
CModelGroupBlock readModelGroupBlock(const uint8_t* data, size_t size, BlockScope scope = BlockScope::Whole);

} // namespace Tk3D

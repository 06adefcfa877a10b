// The ring of splats: square marks laid on the ground, kept in 800 vertices and 1200 indices. A new
// splat goes after the newest; when it does not fit, the oldest splats are dropped until it does,
// wrapping to the start of the buffers. Portable: the device half copies the written range.
//
// Contracts:
// - Counters: vertices F (oldest live start), A (write end), E (end of the older range); indices
//   G, C, H in the same roles. Wrapped when A < E (live: 0..A and F..E), else live F..A. Index
//   counters are multiples of 3; all stay within 800 and 1200.
// - add() refuses, before the ring is touched, a half size that is not positive and finite, a
//   centre that is not finite or beyond 2^31 units, and a splat whose ground piece has more
//   than 800 points or 1200 indices (it could never fit): std::invalid_argument with the message.
// - Outside the terrain's sample rectangle a splat lies on ground of height 0.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <utility>

#include "engine/collision/PolygonMesh.h"
#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D::Terrain {

constexpr int kSplatVertices = 800;
constexpr int kSplatIndices = 1200;

// XYZ | NORMAL | TEX1.
struct CSplatVertex {
    CVector3f position;
    CVector3f normal{0, 1, 0};
    float u = 0, v = 0;
};
static_assert(sizeof(CSplatVertex) == 32);

struct CSplatRange {
    int firstVertex = 0, vertexEnd = 0;
    int firstIndex = 0, indexEnd = 0;
};

class CSplatRing {
public:
    // Lays the square [x − s, x + s] × [z − s, z + s] on the current terrain's ground.
    void add(float x, float z, float s);
    // The same for a ground piece already cut to the square.
    void addPiece(const PolygonMesh& piece, float x, float z, float s);
    // Drops every splat (the device's buffers went away).
    void clear();

    bool empty() const { return m_queue.empty(); }
    bool wrapped() const { return m_a < m_e; }
    // The live ranges in drawing order: one, or two when wrapped.
    int liveRanges(CSplatRange (&out)[2]) const;
    // The range the last add() wrote.
    const CSplatRange& lastWritten() const { return m_lastWritten; }
    // The box of the live vertices (recomputed when out of date).
    const CBoundingBoxf& box();
    std::size_t splatCount() const { return m_queue.size(); }

    int oldestVertex() const { return m_f; }
    int writeVertex() const { return m_a; }
    int olderVertexEnd() const { return m_e; }
    int oldestIndex() const { return m_g; }
    int writeIndex() const { return m_c; }
    int olderIndexEnd() const { return m_h; }

    const std::array<CSplatVertex, kSplatVertices>& vertices() const { return m_vertices; }
    const std::array<uint16_t, kSplatIndices>& indices() const { return m_indices; }

private:
    std::array<CSplatVertex, kSplatVertices> m_vertices{};
    std::array<uint16_t, kSplatIndices> m_indices{};
    std::deque<std::pair<int, int>> m_queue; // start vertex and index of each splat, oldest first
    int m_f = 0, m_a = 0, m_e = 0;
    int m_g = 0, m_c = 0, m_h = 0;
    CSplatRange m_lastWritten;
    CBoundingBoxf m_box;
    bool m_boxCurrent = false;
};

} // namespace Tk3D::Terrain

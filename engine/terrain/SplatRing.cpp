/*
 * Cuts a square out of the ground mesh and stores it as one contiguous block of vertices and
 * indices, evicting old splats to make room. add() builds the piece and hands it to addPiece(),
 * which checks it, finds a place, and only then moves the write counters and fills the arrays. The
 * queue of start positions lets an eviction advance the live range, which liveRanges() and box()
 * read from the same counters.
 */
#include "engine/terrain/SplatRing.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/terrain/TerrainDecals.h"
#include "engine/terrain/TerrainTables.h"

namespace Tk3D::Terrain {

void CSplatRing::add(float x, float z, float s)
{
    if (!(s > 0) || !std::isfinite(s))
        throw std::invalid_argument("A splat's half size must be positive");
    constexpr double kFarthest = 2147483648.0;
    if (!std::isfinite(x) || !std::isfinite(z) || std::fabs(double(x)) + s > kFarthest ||
        std::fabs(double(z)) + s > kFarthest)
        throw std::invalid_argument("A splat must lie on the terrain");
    // Every sample strictly inside the square is a point of the piece: a square holding more than
    // the ring's points is refused before its ground is read.
    const double inside = std::ceil(2.0 * s / kUnitsPerSample) - 1.0;
    // A side of 29 sample widths gives 28² = 784 and goes on; anything wider gives at least 29² =
    // 841 and is refused.
    if (inside * inside > kSplatVertices)
        throw std::invalid_argument("A splat is larger than the splat ring");

    const int c0 = int(std::floor((x - s) / kUnitsPerSample)), c1 = int(std::ceil((x + s) / kUnitsPerSample));
    const int r0 = int(std::floor((z - s) / kUnitsPerSample)), r1 = int(std::ceil((z + s) / kUnitsPerSample));
    PolygonMesh piece, spare;
    // max() keeps the window at least one cell wide when s is lost to rounding against a large x
    // or z.
    groundWindowMesh(c0, r0, std::max(c1, c0 + 1), std::max(r1, r0 + 1), piece);
    const CVector4f planes[4] = {{1, 0, 0, -(x - s)}, {-1, 0, 0, x + s}, {0, 0, 1, -(z - s)}, {0, 0, -1, z + s}};
    for (const CVector4f& plane : planes) {
        clipPolygons(piece, plane, spare);
        std::swap(piece, spare);
    }
    addPiece(piece, x, z, s);
}

void CSplatRing::addPiece(const PolygonMesh& piece, float x, float z, float s)
{
    if (!(s > 0) || !std::isfinite(s))
        throw std::invalid_argument("A splat's half size must be positive");
    // The cap at 801 keeps a huge size within int and still fails the limit check below.
    const int n = int(std::min<std::size_t>(piece.points.size(), kSplatVertices + 1));
    const int t = 3 * fanTriangleCount(piece);
    if (n == 0 || t == 0)
        throw std::invalid_argument("A splat must cover some ground");
    if (n > kSplatVertices || t > kSplatIndices)
        throw std::invalid_argument("A splat is larger than the splat ring");

    int atVertex = -1, atIndex = -1;
    // Ends at the latest when the queue is empty: the counters are then zero and the checks above
    // guarantee a fit.
    for (;;) {
        // Vertices and indices must both fit. With A = 780, F = 60 and n = 40 the tail is too
        // short (820 > 800) but the front has room, so the splat starts at 0 if its indices fit
        // there too.
        if (!wrapped()) {
            if (m_a + n <= kSplatVertices && m_c + t <= kSplatIndices)
                atVertex = m_a, atIndex = m_c;
            else if (m_f >= n && m_g >= t)
                atVertex = 0, atIndex = 0;
        } else if (m_a + n <= m_f && m_c + t <= m_g) {
            atVertex = m_a, atIndex = m_c;
        }
        if (atVertex >= 0)
            break;
        // No room: the oldest splat goes.
        m_queue.pop_front();
        if (m_queue.empty()) {
            m_f = m_a = m_e = 0;
            m_g = m_c = m_h = 0;
        } else {
            const auto [startVertex, startIndex] = m_queue.front();
            // Starts grow within a range, so a smaller one means the older range is used up: E
            // falls back to A and the ring is no longer wrapped.
            if (startVertex < m_f) {
                m_e = m_a;
                m_h = m_c;
            }
            m_f = startVertex;
            m_g = startIndex;
        }
    }

    m_a = atVertex + n;
    m_c = atIndex + t;
    // After a wrap A is at most F and so below E, which goes on marking the end of the older
    // range.
    if (m_a > m_e) {
        m_e = m_a;
        m_h = m_c;
    }
    m_queue.emplace_back(atVertex, atIndex);
    if (m_queue.size() == 1) {
        m_f = atVertex;
        m_g = atIndex;
    }

    const float scale = 0.5f / s;
    for (int k = 0; k < n; ++k) {
        const CVector3f& p = piece.points[size_t(k)];
        CSplatVertex& vertex = m_vertices[size_t(atVertex + k)];
        vertex.position = {p.x, p.y + kDecalLift + p.length() * 3.8146973e-06f, p.z};
        vertex.normal = {0, 1, 0};
        vertex.u = (p.x - x) * scale + 0.5f;
        vertex.v = (p.z - z) * scale + 0.5f;
    }
    std::vector<uint16_t> fan;
    fan.reserve(size_t(t));
    appendFanIndices(piece, uint32_t(atVertex), fan);
    std::copy(fan.begin(), fan.end(), m_indices.begin() + atIndex);
    m_lastWritten = {atVertex, m_a, atIndex, m_c};
    m_boxCurrent = false;
}

void CSplatRing::clear()
{
    m_queue.clear();
    m_f = m_a = m_e = 0;
    m_g = m_c = m_h = 0;
    m_lastWritten = {};
    m_boxCurrent = false;
}

int CSplatRing::liveRanges(CSplatRange (&out)[2]) const
{
    if (m_queue.empty())
        return 0;
    if (!wrapped()) {
        out[0] = {m_f, m_a, m_g, m_c};
        return 1;
    }
    out[0] = {0, m_a, 0, m_c};
    // Ends at E, not at 800: the tail beyond it was too short for the splat that wrapped.
    out[1] = {m_f, m_e, m_g, m_h};
    return 2;
}

const CBoundingBoxf& CSplatRing::box()
{
    if (!m_boxCurrent) {
        m_box = CBoundingBoxf::empty();
        CSplatRange ranges[2];
        const int count = liveRanges(ranges);
        for (int r = 0; r < count; ++r)
            for (int k = ranges[r].firstVertex; k < ranges[r].vertexEnd; ++k)
                m_box.extend(m_vertices[size_t(k)].position);
        m_boxCurrent = true;
    }
    return m_box;
}

} // namespace Tk3D::Terrain

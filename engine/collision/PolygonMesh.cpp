#include "engine/collision/PolygonMesh.h"

#include <stdexcept>
#include <unordered_map>

namespace Tk3D {

namespace {

constexpr uint32_t kNoPoint = PolygonMesh::kTerminator;

void checkIndices(const PolygonMesh& mesh)
{
    for (uint32_t index : mesh.indices)
        if (index != PolygonMesh::kTerminator && index >= mesh.points.size())
            throw std::out_of_range("polygon mesh point index out of range");
}

// Both polygons that share an edge meet the plane at the same new point, found under this key.
// Two full 32-bit indices fit, so no index is too large for it.
uint64_t edgeKey(uint32_t i, uint32_t j)
{
    return i < j ? (uint64_t(i) << 32) | j : (uint64_t(j) << 32) | i;
}

void clipInto(const PolygonMesh& in, const CVector4f& plane, PolygonMesh& out)
{
    out.points.clear();
    out.indices.clear();
    if (in.indices.empty())
        return;
    checkIndices(in);

    const std::size_t pointCount = in.points.size();
    std::vector<float> dist(pointCount);
    std::vector<uint32_t> kept(pointCount, kNoPoint);
    for (std::size_t i = 0; i < pointCount; ++i) {
        const CVector3f& p = in.points[i];
        dist[i] = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
        if (dist[i] >= 0) {
            kept[i] = static_cast<uint32_t>(out.points.size());
            out.points.push_back(p);
        }
    }

    const std::vector<uint32_t>& idx = in.indices;
    if (idx.size() <= 1 || idx.back() != PolygonMesh::kTerminator)
        return;

    std::unordered_map<uint64_t, uint32_t> crossings;
    auto crossing = [&](uint32_t i, uint32_t j) {
        auto [it, added] = crossings.try_emplace(edgeKey(i, j), 0u);
        if (added) {
            const float t = dist[i] / (dist[i] - dist[j]);
            const CVector3f& a = in.points[i];
            const CVector3f& b = in.points[j];
            it->second = static_cast<uint32_t>(out.points.size());
            out.points.push_back(a + (b - a) * t);
        }
        return it->second;
    };

    std::size_t first = 0;
    while (first < idx.size()) {
        std::size_t end = first;
        while (idx[end] != PolygonMesh::kTerminator)
            ++end;
        const std::size_t start = out.indices.size();
        for (std::size_t k = first; k < end; ++k) {
            const uint32_t i = idx[k];
            const uint32_t j = k + 1 < end ? idx[k + 1] : idx[first];
            // An edge crosses only when its ends lie strictly on opposite sides: an end on the
            // plane is kept as it is and serves as the crossing itself.
            if ((dist[i] > 0 && dist[j] < 0) || (dist[i] < 0 && dist[j] > 0))
                out.indices.push_back(crossing(i, j));
            if (dist[j] >= 0)
                out.indices.push_back(kept[j]);
        }
        const std::size_t added = out.indices.size() - start;
        if (added >= 3)
            out.indices.push_back(PolygonMesh::kTerminator);
        else
            out.indices.resize(start); // reduced to a point or an edge: dropped
        first = end + 1;
    }
}

} // namespace

void makeBoxPolygonMesh(const CVector3f& boxMin, const CVector3f& boxMax, PolygonMesh& out)
{
    out.points.clear();
    for (int k = 0; k < 8; ++k)
        out.points.push_back(
            {(k & 1) ? boxMax.x : boxMin.x, (k & 2) ? boxMax.y : boxMin.y, (k & 4) ? boxMax.z : boxMin.z});
    constexpr uint32_t T = PolygonMesh::kTerminator;
    out.indices = {0, 4, 6, 2, T, 1, 3, 7, 5, T, 0, 1, 5, 4, T, 6, 7, 3, 2, T, 2, 3, 1, 0, T, 4, 5, 7, 6, T};
}

void clipMeshByPlane(const PolygonMesh& in, const CVector4f& plane, PolygonMesh& out)
{
    if (&in == &out) {
        const PolygonMesh source = in;
        clipInto(source, plane, out);
    } else {
        clipInto(in, plane, out);
    }
}

} // namespace Tk3D

/*
 * Validates a polygon list and sorts out polygons that bound no area. prepareCollisionMesh first
 * has countPolygons check every count and index, because its own walk over the list reads them
 * unchecked, then keeps or drops each polygon through boundsArea. That test and the fallback of
 * polygonNormal rest on the same Newell sum.
 */
#include "engine/collision/PolygonList.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Tk3D {

namespace {

[[noreturn]] void throwBadPolygon(std::size_t polygon, const std::string& why)
{
    throw std::invalid_argument("polygon " + std::to_string(polygon) + ": " + why);
}

// Adds one term per edge, giving a vector twice as long as the area and directed by the loop
// order. For the unit square (0,0), (1,0), (1,1), (0,1) at z = 0 only the third edge contributes:
// (1 - 0) * (1 + 1) = 2 along z.
CVector3f newellNormal(const std::vector<CVector3f>& vertices, std::span<const int32_t> corners)
{
    CVector3f n;
    for (std::size_t j = 0; j < corners.size(); ++j) {
        const CVector3f& a = vertices[std::size_t(corners[j])];
        const CVector3f& b = vertices[std::size_t(corners[(j + 1) % corners.size()])];
        n += CVector3f((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    return n;
}

// Both sides of the final comparison grow with the square of length, so the verdict does not
// depend on scale: a triangle whose longest edge is 10 needs a height above about 1e-5 over it.
bool boundsArea(const std::vector<CVector3f>& vertices, std::span<const int32_t> corners)
{
    if (corners.size() < 3)
        return false;
    float longest = 0;
    for (std::size_t j = 0; j < corners.size(); ++j) {
        // All pairs are compared, not just neighbours: a loop such as 0, 1, 2, 0, 3 touches itself
        // yet can have a clear area.
        for (std::size_t k = j + 1; k < corners.size(); ++k)
            if (corners[j] == corners[k])
                return false;
        const CVector3f edge = vertices[std::size_t(corners[j])] -
                               vertices[std::size_t(corners[(j + 1) % corners.size()])];
        longest = std::max(longest, edge.lengthSquared());
    }
    // Twice the area against the square of the longest edge: collinear corners leave only rounding.
    return newellNormal(vertices, corners).length() > 1e-6f * longest;
}

} // namespace

std::size_t countPolygons(std::size_t vertexCount, std::span<const int32_t> polygons)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < polygons.size(); ++count) {
        const int32_t n = polygons[at];
        // Since at is below the size, the subtraction cannot wrap. For {3, 0, 1, 2} it leaves 4 -
        // 0 - 1 = 3 entries, so the triangle just fits.
        if (n < 1 || std::size_t(n) > polygons.size() - at - 1)
            throwBadPolygon(count, "corner count " + std::to_string(n) + " does not fit the polygon list");
        for (std::size_t j = at + 1; j <= at + std::size_t(n); ++j)
            if (polygons[j] < 0 || std::size_t(polygons[j]) >= vertexCount)
                throwBadPolygon(count, "index " + std::to_string(polygons[j]) + " names no vertex (" +
                                           std::to_string(vertexCount) + " vertices)");
        at += std::size_t(n) + 1;
    }
    return count;
}

std::size_t prepareCollisionMesh(const std::vector<CVector3f>& vertices, std::vector<int32_t>& polygons,
                                 std::vector<uint32_t>& flags)
{
    // Vertex indices are ints: room for the copies that refinement may add.
    if (vertices.size() + polygons.size() >= std::size_t(INT32_MAX))
        throw std::invalid_argument("mesh too large for collision data");
    // Without this check a NaN corner would fail the area comparison, and its polygon would be
    // dropped instead of reported.
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const CVector3f& v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            throw std::invalid_argument("vertex " + std::to_string(i) + " is not a finite point");
    }
    const std::size_t count = countPolygons(vertices.size(), polygons);
    if (count != flags.size())
        throw std::invalid_argument(std::to_string(flags.size()) + " face flags for " + std::to_string(count) +
                                    " polygons");

    // The results are built aside and moved in at the end, so a throw leaves the caller's lists as
    // they were. Vertices are not removed, which keeps the indices valid.
    std::vector<int32_t> kept;
    std::vector<uint32_t> keptFlags;
    kept.reserve(polygons.size());
    keptFlags.reserve(flags.size());
    std::size_t polygon = 0;
    for (std::size_t at = 0; at < polygons.size(); ++polygon) {
        const std::size_t n = std::size_t(polygons[at]);
        const std::span<const int32_t> corners(polygons.data() + at + 1, n);
        if (boundsArea(vertices, corners)) {
            kept.insert(kept.end(), polygons.begin() + std::ptrdiff_t(at),
                        polygons.begin() + std::ptrdiff_t(at + n + 1));
            keptFlags.push_back(flags[polygon]);
        }
        at += n + 1;
    }
    // Taken before flags is overwritten by the shorter list.
    const std::size_t leftOut = flags.size() - keptFlags.size();
    polygons = std::move(kept);
    flags = std::move(keptFlags);
    return leftOut;
}

CVector3f polygonNormal(const std::vector<CVector3f>& vertices, std::span<const int32_t> corners)
{
    const std::size_t n = corners.size();
    if (n < 3)
        return {};
    // The corner used is the first one, with the last corner before it and the second after it.
    const CVector3f& p0 = vertices[std::size_t(corners[n - 1])];
    const CVector3f& p1 = vertices[std::size_t(corners[0])];
    const CVector3f& p2 = vertices[std::size_t(corners[1])];
    const CVector3f normal = (p1 - p0).cross(p2 - p1).normalized();
    if (normal.lengthSquared() > 0)
        return normal;
    return newellNormal(vertices, corners).normalized();
}

} // namespace Tk3D

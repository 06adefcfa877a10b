// Triangle meshes as the generator builds them, before they become model-group blocks: vertices
// with a normal and one texture pair, triangles as index triples wound so that their front faces
// (clockwise as seen from the front, the device's default culling keeps them) point outward, and
// a material slot per triangle.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D::PoolData {

// Pi for the generator's arcs and spheres.
constexpr float kPi = 3.14159265358979f;

struct CMeshVertex {
    CVector3f position;
    CVector3f normal;
    float u = 0, v = 0;
};

class CMesh {
public:
    std::vector<CMeshVertex> vertices;
    std::vector<uint16_t> indices;   // three per triangle
    std::vector<uint32_t> materials; // one per triangle

    size_t triangleCount() const { return indices.size() / 3; }

    // Appends a vertex and returns its index (std::length_error past 65536 vertices).
    uint16_t vertex(const CMeshVertex& v);
    // A triangle of existing vertices, turned so that its face normal points along `facing`.
    void triangle(uint16_t a, uint16_t b, uint16_t c, const CVector3f& facing, uint32_t material);
    // A flat polygon (convex, its corners in order around it) facing `facing`, as a fan.
    void flatPolygon(const std::vector<CVector3f>& corners, const CVector3f& facing, uint32_t material);
    // The quad a b c d (in order around it), flat-shaded, split into `pieces` along a->b and d->c.
    void quad(const CVector3f& a, const CVector3f& b, const CVector3f& c, const CVector3f& d, const CVector3f& facing,
              uint32_t material, int pieces = 1);
    // A closed box from lo to hi, faces outward; `withBottom` false leaves the face at lo.y out.
    void box(const CVector3f& lo, const CVector3f& hi, uint32_t material, bool withBottom = true);
    // Appends another mesh (indices shifted).
    void append(const CMesh& other);
};

// A simple polygon of the plane y = height (corners in order, either direction, no three in a row
// needed) split into triangles by ear clipping, facing up.
void addFlatPolygonUp(CMesh& mesh, const std::vector<CVector3f>& corners, uint32_t material);

// The three corners of each triangle (9 floats each), for tests and measurements.
std::vector<float> trianglePositions(const CMesh& mesh);

} // namespace Tk3D::PoolData

/*
 * Builds indexed triangle meshes from flat pieces. Boxes break down into quads, quads into flat
 * polygons, and those into vertices and then triangles, whose winding is settled last from a
 * facing vector. Outlines that a fan cannot fill are cut up one corner at a time instead.
 */
#include "data/generator/MeshData.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Tk3D::PoolData {

uint16_t CMesh::vertex(const CMeshVertex& v)
{
    // The largest uint16_t index is 65535, so a full mesh is refused before anything is added.
    if (vertices.size() >= 65536)
        throw std::length_error("PoolData: a mesh holds at most 65536 vertices");
    vertices.push_back(v);
    return uint16_t(vertices.size() - 1);
}

void CMesh::triangle(uint16_t a, uint16_t b, uint16_t c, const CVector3f& facing, uint32_t material)
{
    const CVector3f& pa = vertices[a].position;
    const CVector3f n = (vertices[b].position - pa).cross(vertices[c].position - pa);
    // With a (0,0,0), b (1,0,0), c (0,0,1) the cross product is (0,-1,0); facing up gives -1, so
    // a, c, b is stored. A dot product of 0 keeps the given order.
    if (n.dot(facing) < 0)
        std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
    materials.push_back(material);
}

// The corners get vertices of their own with one normal, so edges between faces stay hard; four
// corners give triangles 0 1 2 and 0 2 3.
void CMesh::flatPolygon(const std::vector<CVector3f>& corners, const CVector3f& facing, uint32_t material)
{
    const CVector3f normal = facing.normalized();
    std::vector<uint16_t> at;
    for (const CVector3f& p : corners)
        at.push_back(vertex({p, normal}));
    for (size_t i = 1; i + 1 < at.size(); ++i)
        triangle(at[0], at[i], at[i + 1], normal, material);
}

void CMesh::quad(const CVector3f& a, const CVector3f& b, const CVector3f& c, const CVector3f& d,
                 const CVector3f& facing, uint32_t material, int pieces)
{
    // Three pieces make 12 vertices and 6 triangles. A piece's s1 equals the next one's s0, so no
    // gap opens between them.
    for (int i = 0; i < pieces; ++i) {
        const float s0 = float(i) / float(pieces), s1 = float(i + 1) / float(pieces);
        const CVector3f p0 = a + (b - a) * s0, p1 = a + (b - a) * s1;
        const CVector3f q0 = d + (c - d) * s0, q1 = d + (c - d) * s1;
        flatPolygon({p0, p1, q1, q0}, facing, material);
    }
}

void CMesh::box(const CVector3f& lo, const CVector3f& hi, uint32_t material, bool withBottom)
{
    // The facings below are fixed, so lo must not exceed hi on any axis, or faces would point
    // inward.
    const auto at = [&](int x, int y, int z) { return CVector3f(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z); };
    quad(at(0, 1, 0), at(1, 1, 0), at(1, 1, 1), at(0, 1, 1), {0, 1, 0}, material);
    if (withBottom)
        quad(at(0, 0, 0), at(1, 0, 0), at(1, 0, 1), at(0, 0, 1), {0, -1, 0}, material);
    quad(at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0), {0, 0, -1}, material);
    quad(at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1), {0, 0, 1}, material);
    quad(at(0, 0, 0), at(0, 0, 1), at(0, 1, 1), at(0, 1, 0), {-1, 0, 0}, material);
    quad(at(1, 0, 0), at(1, 0, 1), at(1, 1, 1), at(1, 1, 0), {1, 0, 0}, material);
}

void CMesh::append(const CMesh& other)
{
    const size_t base = vertices.size();
    // Checked before any change, so a refused append leaves this mesh as it was, and base + i
    // below fits 16 bits.
    if (base + other.vertices.size() > 65536)
        throw std::length_error("PoolData: a mesh holds at most 65536 vertices");
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (uint16_t i : other.indices)
        indices.push_back(uint16_t(base + i));
    materials.insert(materials.end(), other.materials.begin(), other.materials.end());
}

namespace {

// Twice the signed area of the triangle in the x-z plane (positive when a, b, c turn from x to z).
float turn(const CVector3f& a, const CVector3f& b, const CVector3f& c)
{
    return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
}

bool inside(const CVector3f& p, const CVector3f& a, const CVector3f& b, const CVector3f& c)
{
    // Strict tests: a point on an edge or on a corner does not count as inside. The corners a, b,
    // c must turn positively.
    return turn(a, b, p) > 0 && turn(b, c, p) > 0 && turn(c, a, p) > 0;
}

} // namespace

void addFlatPolygonUp(CMesh& mesh, const std::vector<CVector3f>& corners, uint32_t material)
{
    // Work on a counter-clockwise copy (positive area in the x-z plane).
    std::vector<CVector3f> ring = corners;
    float area = 0;
    // Sums to twice the signed area: the x-z square (0,0), (1,0), (1,1), (0,1) gives 2, and its
    // reverse -2.
    for (size_t i = 0; i < ring.size(); ++i)
        area += turn({}, ring[i], ring[(i + 1) % ring.size()]);
    if (area < 0)
        std::reverse(ring.begin(), ring.end());
    std::vector<uint16_t> at;
    for (const CVector3f& p : ring)
        at.push_back(mesh.vertex({p, {0, 1, 0}}));

    // Positions in ring (and equally in at) of the corners not yet cut off; at least three are
    // needed.
    std::vector<size_t> left(ring.size());
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = i;
    // Each round cuts one corner or throws, so n corners give n - 2 triangles. After a throw, the
    // vertices and ears already added stay in the mesh.
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t k = 0; k < left.size() && !clipped; ++k) {
            const size_t ia = left[(k + left.size() - 1) % left.size()], ib = left[k], ic = left[(k + 1) % left.size()];
            const CVector3f &a = ring[ia], &b = ring[ib], &c = ring[ic];
            if (turn(a, b, c) <= 0)
                continue; // a reflex or straight corner is no ear
            bool empty = true;
            for (size_t j : left)
                if (j != ia && j != ib && j != ic && inside(ring[j], a, b, c))
                    empty = false;
            if (!empty)
                continue;
            // A positive turn in x-z has a downward cross product, so triangle() swaps the last
            // two corners here.
            mesh.triangle(at[ia], at[ib], at[ic], {0, 1, 0}, material);
            left.erase(left.begin() + std::ptrdiff_t(k));
            clipped = true;
        }
        if (!clipped)
            throw std::runtime_error("PoolData: the polygon cannot be split into triangles (it crosses itself)");
    }
    mesh.triangle(at[left[0]], at[left[1]], at[left[2]], {0, 1, 0}, material);
}

std::vector<float> trianglePositions(const CMesh& mesh)
{
    std::vector<float> out;
    out.reserve(mesh.indices.size() * 3);
    for (uint16_t i : mesh.indices) {
        const CVector3f& p = mesh.vertices[i].position;
        out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
}

} // namespace Tk3D::PoolData

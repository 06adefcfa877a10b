/*
 * Serialises an in-memory description of a block into the byte layout of its version, and makes
 * the box geometry and box solid tree that tests put into it. The order is fixed: meshes, sorted
 * block with its sort tree, solid tree, then the attribute and lightmap tables if wanted. A count
 * override changes the number written but not the data after it, so a block can claim more than it
 * holds. Indices, children and ids are written unchecked, which lets a test describe a broken
 * block.
 */
#include "engine/modelgroup/tests/BlockBuilder.h"

#include "engine/bytes/ByteWriter.h"
#include "engine/modelgroup/FvfLayout.h"

namespace Tk3D::Testing {
namespace {

// A negative override selects the real count, so 0 is a usable override. The 64-bit parameter lets
// 0xFFFFFFFF through without looking negative.
uint32_t count(int64_t override, size_t real)
{
    return override >= 0 ? uint32_t(override) : uint32_t(real);
}

void writeVertices(CByteWriter& w, const TestMesh& m)
{
    if (!m.vertexBytes.empty()) {
        w.append(m.vertexBytes.data(), m.vertexBytes.size());
        return;
    }
    for (const CVector3f& p : m.positions) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.z);
    }
}

size_t vertexCount(const TestMesh& m)
{
    // The count comes from the format's vertex size: 64 raw bytes at 16 per vertex give 4.
    if (!m.vertexBytes.empty())
        return m.vertexBytes.size() / fvfVertexSize(m.fvf);
    return m.positions.size();
}

void writeTriangles(CByteWriter& w, const TestMesh& m, bool withExtras)
{
    w.u32(count(m.triangleCountOverride, m.indices.size() / 3));
    for (uint16_t i : m.indices)
        w.u16(i);
    // An odd number of indices leaves a half-filled word: 3 indices take 6 bytes and need 2 of
    // padding.
    w.align(4);
    // Mesh blocks from version 10 on carry three extra words per triangle between indices and
    // attribute ids. The filler is no plausible id, so a reader that fails to skip them shows up.
    if (withExtras)
        for (size_t t = 0; t < m.indices.size() / 3; ++t)
            for (int k = 0; k < 3; ++k)
                w.u32(0xEEEEEEEE);
    for (uint32_t a : m.attributeIds)
        w.u32(a);
    w.align(4);
}

} // namespace

std::vector<uint8_t> TestBlock::build() const
{
    CByteWriter w;
    w.u32(version);
    if (version >= 12)
        w.u32(count(meshCountOverride, meshes.size()));
    // Before version 12 there is always exactly one mesh block.
    const std::vector<TestMesh> written = version >= 12 || !meshes.empty() ? meshes : std::vector<TestMesh>(1);
    for (const TestMesh& m : written) {
        w.u32(count(m.vertexCountOverride, vertexCount(m)));
        w.u32(m.fvf);
        writeVertices(w, m);
        w.align(4);
        writeTriangles(w, m, version >= 10);
    }
    w.u32(count(sorted.vertexCountOverride, vertexCount(sorted)));
    w.u32(sorted.fvf);
    writeVertices(w, sorted);
    w.align(4);
    const size_t sortedTriangles = sorted.indices.size() / 3;
    // Indices, attribute ids and the sort tree are written only when there are both vertices and
    // triangles. Otherwise a lone triangle count takes their place, and the sort nodes and their
    // count override have no effect.
    if (vertexCount(sorted) && sortedTriangles) {
        writeTriangles(w, sorted, false);
        w.u32(count(sortNodeCountOverride, sortNodes.size()));
        for (const TestSortNode& n : sortNodes) {
            w.i32(n.front);
            w.i32(n.back);
            w.f32(n.a);
            w.f32(n.b);
            w.f32(n.c);
            // Before version 9 the plane constant is stored negated, so a description means the
            // same planes at each version.
            w.f32(version < 9 ? -n.d : n.d);
            w.u32(uint32_t(n.listA.size()));
            for (uint16_t t : n.listA)
                w.u16(t);
            // Older versions have a single list per node; listB is then dropped.
            if (version >= 9) {
                w.u32(uint32_t(n.listB.size()));
                for (uint16_t t : n.listB)
                    w.u16(t);
            }
        }
    } else {
        w.u32(count(sorted.triangleCountOverride, sortedTriangles));
    }
    w.align(4);
    w.u32(count(solidNodeCountOverride, solidNodes.size()));
    for (const TestSolidNode& n : solidNodes) {
        w.i32(n.front);
        w.i32(n.back);
        w.f32(n.nx);
        w.f32(n.ny);
        w.f32(n.nz);
        w.f32(version < 9 ? -n.d : n.d);
        w.u32(n.leaf);
    }
    if (!withTables)
        return w.take();
    w.align(4);
    w.u32(count(attributeCountOverride, attributes.size()));
    for (const TestAttribute& a : attributes) {
        // An entry is three words before version 8, with 0 where the mesh would be, and nine words
        // from then on.
        if (version < 8) {
            w.u32(0);
            w.i32(a.material);
            w.i32(a.lightmap);
        } else {
            w.i32(a.mesh);
            w.i32(a.material);
            w.i32(a.lightmap);
            for (int k = 0; k < 6; ++k)
                w.u32(k == 3 ? 0xFF7FFFFF : 0);
        }
    }
    w.align(4);
    w.u32(count(lightmapCountOverride, lightmaps.size()));
    for (const TestLightmap& l : lightmaps) {
        w.u32(l.width);
        w.u32(l.height);
        for (uint32_t p : l.pixels)
            w.u32(p);
    }
    return w.take();
}

void appendBox(TestMesh& mesh, const CVector3f& lo, const CVector3f& hi, uint32_t attributeId)
{
    const uint16_t base = uint16_t(mesh.positions.size());
    // Bits 0, 1 and 2 of i choose hi for x, y and z: corner 5 is (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i)
        mesh.positions.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    // Clockwise seen from outside (the default cull mode removes counter-clockwise faces).
    static constexpr uint16_t kFaces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 4, 6}, {0, 6, 2},
                                               {1, 3, 7}, {1, 7, 5}, {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3}};
    for (const auto& f : kFaces) {
        for (uint16_t i : f)
            mesh.indices.push_back(uint16_t(base + i));
        mesh.attributeIds.push_back(attributeId);
    }
}

std::vector<TestSolidNode> boxSolidTree(const CVector3f& lo, const CVector3f& hi)
{
    // Node k tests one face plane with the outside as its front: front child an empty leaf, back
    // child the next plane; the last back child is the solid leaf.
    const float planes[6][4] = {{1, 0, 0, -hi.x}, {-1, 0, 0, lo.x}, {0, 1, 0, -hi.y},
                                {0, -1, 0, lo.y}, {0, 0, 1, -hi.z}, {0, 0, -1, lo.z}};
    std::vector<TestSolidNode> nodes;
    for (int k = 0; k < 6; ++k) {
        TestSolidNode n;
        n.nx = planes[k][0], n.ny = planes[k][1], n.nz = planes[k][2], n.d = planes[k][3];
        n.front = int32_t(nodes.size() + 1);
        n.back = int32_t(nodes.size() + 2);
        nodes.push_back(n);
        nodes.push_back(TestSolidNode{}); // empty leaf
    }
    // Renumber: node 2k is plane k, 2k+1 its empty leaf; the back child of plane k is plane k+1.
    for (int k = 0; k < 6; ++k) {
        nodes[size_t(2 * k)].front = 2 * k + 1;
        // For k = 5 the back child is 12, the place the solid leaf takes when it is appended after
        // the twelve other nodes.
        nodes[size_t(2 * k)].back = 2 * k + 2;
    }
    TestSolidNode solid;
    solid.leaf = 1;
    nodes.push_back(solid); // node 12
    return nodes;
}

} // namespace Tk3D::Testing

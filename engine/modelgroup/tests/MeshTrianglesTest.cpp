// Mesh triangles as corner positions: placed by the given matrix, and reversed under a mirroring
// placement so that a mirrored copy keeps the outward winding of the original.
#include "engine/modelgroup/MeshTriangles.h"

#include <gtest/gtest.h>

#include "engine/modelgroup/tests/BlockBuilder.h"

namespace Tk3D {
namespace {

// Triangle normal by the corners' order (a -> b -> c, counter-clockwise seen from the normal).
CVector3f normalOf(const CVector3f* c)
{
    return (c[1] - c[0]).cross(c[2] - c[0]).normalized();
}

TEST(MeshTriangles, PlacedAndMirroredTrianglesKeepTheirWinding)
{
    // One mesh with a position-and-colour format (16-byte vertices): a triangle in the y = 0 plane
    // facing +y, and an empty mesh that contributes nothing.
    Testing::TestBlock b;
    b.meshes.resize(2);
    Testing::TestMesh& m = b.meshes[0];
    m.fvf = 0x042;
    for (const CVector3f& p : {CVector3f(0, 0, 0), CVector3f(0, 0, 1), CVector3f(1, 0, 0)}) {
        const float xyz[3] = {p.x, p.y, p.z};
        const auto* bytes = reinterpret_cast<const uint8_t*>(xyz);
        m.vertexBytes.insert(m.vertexBytes.end(), bytes, bytes + 12);
        m.vertexBytes.insert(m.vertexBytes.end(), 4, 0xFF);
    }
    m.indices = {0, 1, 2};
    m.attributeIds = {0};
    b.attributes = {{0, 0, -1}};
    const std::vector<uint8_t> bytes = b.build();
    const CModelGroupBlock block = readModelGroupBlock(bytes.data(), bytes.size());

    struct Case {
        const char* name;
        CMatrix placement;
        CVector3f firstCorner;
    };
    const Case cases[] = {
        {"identity", CMatrix(), {0, 0, 0}},
        {"moved", CMatrix::translation(5, 1, 0), {5, 1, 0}},
        {"mirrored in x", CMatrix::scaling(-1, 1, 1), {-1, 0, 0}},
        {"mirrored and moved", CMatrix::scaling(1, 1, -2) * CMatrix::translation(0, 3, 0), {1, 3, 0}},
    };
    for (const Case& c : cases) {
        std::vector<CVector3f> corners;
        for (const CMeshBlock& mesh : block.meshes)
            appendMeshTriangles(mesh, c.placement, corners);
        ASSERT_EQ(corners.size(), 3u) << c.name;
        EXPECT_EQ(corners[0], c.firstCorner) << c.name;
        const CVector3f n = normalOf(corners.data());
        EXPECT_NEAR(n.y, 1.0f, 1e-6f) << c.name << ": the face still looks up";
    }
}

} // namespace
} // namespace Tk3D

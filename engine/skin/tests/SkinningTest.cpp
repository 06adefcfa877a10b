// The per-frame work of a software-skinned mesh, end to end on the portable side: the strip's
// block is split for a device without blending, its software group's skin information is built
// with compact bones, and the strip is skinned with the tip bone turned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/skin/FaceSplit.h"
#include "engine/skin/SkinPalette.h"
#include "engine/skin/tests/SkinBlockWriter.h"
#include "platform/d3dx_skin/SkinVertices.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

struct CStripVertex {
    float p[3];
    float n[3];
    uint32_t colour;
};

} // namespace

TEST(Skinning, TheStripBendsWhereItsTipBoneTurns)
{
    const std::vector<uint8_t> bytes = twoBoneStrip(0xFF00FF00, 6).build();
    const CSkinMeshBlock block = readSkinMeshBlock(bytes);
    const CVertexInfluences influences(block);
    const CFaceSplit split = splitFaces(block, influences, {0, 0});
    const CSkinFaceGroup& sw = split.software;

    CSkinInfo info(sw.vertexCount(), block.fvf, uint32_t(split.softwareBones.size()));
    for (const auto& [bone, compact] : split.softwareBones)
        info.setBoneInfluence(compact, sw.influences[bone]);

    // Bone world matrices: the root where it was bound, the tip turned a quarter about z at its
    // joint (0, 0, 6). The camera sits at the origin looking along z: to-camera = world.
    const CMatrix root = CMatrix::translation(-2, 0, 6);
    const CMatrix tip = CMatrix::rotationZ(1.5707964f) * CMatrix::translation(0, 0, 6);
    const CMatrix* world[2] = {&root, &tip};
    std::vector<CMatrix> palette(4);
    for (const auto& [bone, compact] : split.softwareBones) {
        CMatrix offset, fromCamera;
        ASSERT_TRUE(block.bones[bone].bind.inverse(offset));
        ASSERT_TRUE(world[bone]->inverse(fromCamera));
        palette[compact] = skinningMatrix(offset, world[bone]);
        palette[2 + compact] = skinningNormalMatrix(block.bones[bone].bind, &fromCamera);
    }

    const std::vector<uint8_t> source = sw.vertexBytes(block);
    std::vector<CStripVertex> out(sw.vertexCount());
    updateSkinnedMesh(info, palette.data(), palette.data() + 2, source.data(), out.data());

    // Hand-computed: left of the joint nothing moves; the far right corners (2, -0.5) and
    // (2, 0.5) turn to (0.5, 2) and (-0.5, 2); the joint column (0, -0.5) is halfway between
    // (0, -0.5) and (0.5, 0).
    auto expectAt = [&](uint32_t blockVertex, float x, float y) {
        for (uint32_t v = 0; v < sw.vertexCount(); ++v) {
            if (sw.vertices[v] != blockVertex)
                continue;
            EXPECT_NEAR(out[v].p[0], x, 1e-5f) << "vertex " << blockVertex;
            EXPECT_NEAR(out[v].p[1], y, 1e-5f) << "vertex " << blockVertex;
            EXPECT_NEAR(out[v].p[2], 6.0f, 1e-5f) << "vertex " << blockVertex;
            EXPECT_EQ(out[v].colour, 0xFF00FF00u);
            return;
        }
        ADD_FAILURE() << "vertex " << blockVertex << " is not in the software group";
    };
    expectAt(0, -2.0f, -0.5f);
    expectAt(3, -1.0f, 0.5f);
    expectAt(4, 0.25f, -0.25f);
    expectAt(5, -0.25f, 0.25f);
    expectAt(8, 0.5f, 2.0f);
    expectAt(9, -0.5f, 2.0f);
    // Normals (0, 0, -1) only turn about z: they stay.
    for (const CStripVertex& v : out) {
        EXPECT_NEAR(v.n[0], 0.0f, 1e-5f);
        EXPECT_NEAR(v.n[2], -1.0f, 1e-5f);
    }
}

TEST(Skinning, TheNormalMatrixIsTheInverseTransposeOfTheSkinningMatrix)
{
    const CMatrix bind = CMatrix::rotationY(0.3f) * CMatrix::translation(1, 2, 3);
    const CMatrix toCamera = CMatrix::scaling(2, 1, 0.5f) * CMatrix::rotationX(0.7f) * CMatrix::translation(0, 0, 9);
    CMatrix offset, fromCamera, expected;
    ASSERT_TRUE(bind.inverse(offset));
    ASSERT_TRUE(toCamera.inverse(fromCamera));
    const CMatrix skinning = skinningMatrix(offset, &toCamera);
    ASSERT_TRUE(skinning.inverse(expected));
    expected = expected.transposed();
    const CMatrix normal = skinningNormalMatrix(bind, &fromCamera);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(normal.m[r][c], expected.m[r][c], 1e-4f) << r << "," << c;
    // Placed by the camera's own frame: no camera matrix at all.
    EXPECT_EQ(skinningMatrix(offset, nullptr), offset);
    EXPECT_EQ(skinningNormalMatrix(bind, nullptr), bind.transposed());
}

/*
 * Runs updateSkinnedMesh on three small vertices whose results can be worked out by hand: one
 * blended from two bones, one on a single bone and one without influences. The same input is
 * skinned with separate normal matrices and then without them, and a last test covers the refused
 * position format.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/core/VertexFormat.h"
#include "platform/d3dx_skin/SkinVertices.h"

using namespace Tk3D;

namespace {

constexpr uint32_t kFvf = Fvf::XYZ | Fvf::Normal | Fvf::Diffuse; // 28 bytes

struct CVertex {
    float p[3];
    float n[3];
    uint32_t colour;
};
// The skinning code steps by the size of the vertex format, so padding in the struct would shift
// every vertex after the first.
static_assert(sizeof(CVertex) == 28);

} // namespace

TEST(SkinVertices, BlendsPositionsAndNormalsAndCopiesTheRest)
{
    const std::vector<CVertex> in = {
        {{1, 0, 0}, {0, 1, 0}, 0xFF112233},
        {{2, 1, 0}, {1, 0, 0}, 0xFF445566},
        {{5, 5, 5}, {0, 0, 1}, 0xFF778899}, // no influences
    };
    CSkinInfo info(3, kFvf, 2);
    info.setBoneInfluence(0, std::vector<CSkinInfo::CInfluence>{{0, 0.25f}, {1, 1.0f}});
    info.setBoneInfluence(1, std::vector<CSkinInfo::CInfluence>{{0, 0.75f}});
    // Bone 0 moves by (0, 0, 10); bone 1 turns a quarter about z (x -> y) and scales by 2.
    const CMatrix bones[2] = {CMatrix::translation(0, 0, 10),
                              CMatrix::rotationZ(1.5707964f) * CMatrix::scaling(2, 2, 2)};
    CMatrix normals[2];
    // The inverse transpose keeps normals perpendicular under scaling: for bone 1 it halves them
    // where the bone matrix doubles them.
    for (int b = 0; b < 2; ++b) {
        CMatrix inverse;
        ASSERT_TRUE(bones[b].inverse(inverse));
        normals[b] = inverse.transposed();
    }
    std::vector<CVertex> out(3);
    updateSkinnedMesh(info, bones, normals, in.data(), out.data());

    // Vertex 0: 0.25 x (1, 0, 10) + 0.75 x (0, 2, 0).
    EXPECT_NEAR(out[0].p[0], 0.25f, 1e-5f);
    EXPECT_NEAR(out[0].p[1], 1.5f, 1e-5f);
    EXPECT_NEAR(out[0].p[2], 2.5f, 1e-5f);
    // Its normal: 0.25 x (0, 1, 0) + 0.75 x ((-1, 0, 0) / 2).
    EXPECT_NEAR(out[0].n[0], -0.375f, 1e-5f);
    EXPECT_NEAR(out[0].n[1], 0.25f, 1e-5f);
    EXPECT_NEAR(out[0].n[2], 0.0f, 1e-5f);
    EXPECT_EQ(out[0].colour, 0xFF112233u);
    // Wholly on bone 0: z goes from 0 to 10.
    EXPECT_NEAR(out[1].p[2], 10.0f, 1e-5f);
    EXPECT_EQ(out[1].colour, 0xFF445566u);
    for (float f : {out[2].p[0], out[2].p[1], out[2].p[2], out[2].n[0], out[2].n[1], out[2].n[2]})
        EXPECT_EQ(f, 0.0f) << "a vertex without influences";
    EXPECT_EQ(out[2].colour, 0xFF778899u);

    // Without normal matrices the bone matrices turn the normals.
    updateSkinnedMesh(info, bones, nullptr, in.data(), out.data());
    // 0.75 x (-2, 0, 0): the scale of 2 now lengthens the normal, and nothing normalises it
    // afterwards.
    EXPECT_NEAR(out[0].n[0], -1.5f, 1e-5f);
}

TEST(SkinVertices, NeedsAnUntransformedPosition)
{
    // The format is checked before any vertex is touched, so the zeroed buffers only have to
    // exist.
    const CSkinInfo info(1, Fvf::XYZRHW, 1);
    const CMatrix bone;
    uint8_t in[16] = {}, out[16] = {};
    EXPECT_THROW(updateSkinnedMesh(info, &bone, nullptr, in, out), std::invalid_argument);
}

// The six face views of environment maps and their camera transforms.
#include <gtest/gtest.h>

#include "engine/envmap/FaceCameras.h"

using namespace Tk3D;

namespace {

void expectNear(const CVector3f& got, const CVector3f& expected, const char* what, uint32_t face)
{
    EXPECT_NEAR(got.x, expected.x, 1e-6f) << what << " of face " << face;
    EXPECT_NEAR(got.y, expected.y, 1e-6f) << what << " of face " << face;
    EXPECT_NEAR(got.z, expected.z, 1e-6f) << what << " of face " << face;
}

} // namespace

// A camera looks along its local +z with +y up; its transform takes those axes to the face's.
TEST(FaceCameras, EachCameraLooksAlongItsFaceWithItsUpVector)
{
    struct Case {
        CVector3f direction, up;
    };
    const Case table[6] = {
        {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
        {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
    };
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(faceViews()[face].direction, table[face].direction) << face;
        EXPECT_EQ(faceViews()[face].up, table[face].up) << face;
        const CMatrix m = faceCameraTransform(face);
        expectNear(m.transformNormal({0, 0, 1}), table[face].direction, "forward", face);
        expectNear(m.transformNormal({0, 1, 0}), table[face].up, "up", face);
        expectNear(m.transformCoord({0, 0, 0}), {0, 0, 0}, "position", face);
        // Left-handed: right = up x forward.
        expectNear(m.transformNormal({1, 0, 0}), table[face].up.cross(table[face].direction), "right", face);
    }
    EXPECT_THROW(faceCameraTransform(6), std::out_of_range);
    EXPECT_FLOAT_EQ(kFaceFieldOfView, 1.5707964f);
}

/*
 * Turns a fixed table of view directions into camera transforms.
 */
#include "engine/envmap/FaceCameras.h"

namespace Tk3D {

const std::array<FaceView, 6>& faceViews()
{
    static const std::array<FaceView, 6> views = {{
        {{1, 0, 0}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, -1}},
        {{0, -1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 0}},
        {{0, 0, -1}, {0, 1, 0}},
    }};
    return views;
}

CMatrix faceCameraTransform(uint32_t face)
{
    // The checked at() throws std::out_of_range for a face above 5 instead of reading past the
    // table.
    const FaceView& view = faceViews().at(face);
    CMatrix transform;
    CMatrix::lookAtLH(CVector3f(), view.direction, view.up).inverse(transform);
    return transform;
}

} // namespace Tk3D

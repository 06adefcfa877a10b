// The six views an environment map is rendered from, in Direct3D's cube-face order, and the
// transforms of the cameras that take them. Portable.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/Math.h"

namespace Tk3D {

struct FaceView {
    CVector3f direction; // the axis the face looks along
    CVector3f up;
};

// 0 +X, 1 -X, 2 +Y (up -Z), 3 -Y (up +Z), 4 +Z, 5 -Z; the side faces have +Y up.
const std::array<FaceView, 6>& faceViews();

// The local transform of the camera of face `face` (0 to 5) in the generator's space: the inverse
// of the left-handed look-at matrix from the origin along the face's direction with its up vector.
CMatrix faceCameraTransform(uint32_t face);

// Field of view of the face cameras: a right angle.
constexpr float kFaceFieldOfView = 1.5707964f;

} // namespace Tk3D

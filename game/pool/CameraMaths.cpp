#include "game/pool/CameraMaths.h"

#include <algorithm>
#include <cmath>

namespace Tk3D {

namespace {
constexpr float kOrbitPi = 3.14159265f, kOrbitTwoPi = 6.28318531f, kOrbitHalfPi = 1.5707964f;
} // namespace

float wrapAngle(float a)
{
    a = std::fmod(a, kOrbitTwoPi);
    if (a < -kOrbitPi)
        a += kOrbitTwoPi;
    else if (a > kOrbitPi)
        a -= kOrbitTwoPi;
    return a;
}

int32_t effectiveCameraMode(int32_t cameraMode, int32_t state)
{
    if (cameraMode != kCameraBehindCue)
        return cameraMode;
    if (state == 6)
        return kCameraFreeOrbit;
    return state == 2 ? kCameraBehindCue : kCameraFollow;
}

CMatrix cameraOrientationOf(float pitch, float yaw)
{
    return CMatrix::rotationX(pitch) * CMatrix::rotationY(yaw);
}

float cameraPitchFloor(float zoom)
{
    return 0.05f + 0.05f * zoom;
}

float limitCameraPitch(float pitch, float zoom)
{
    return std::clamp(pitch, cameraPitchFloor(zoom), kOrbitHalfPi);
}

float limitCameraYaw(float yaw)
{
    return std::fmod(yaw, kOrbitTwoPi);
}

float clampZoom(float zoom)
{
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

void addMovingBallPoints(std::vector<CVector3f>& points, const CVector3f& position, const CVector3f& physicsVelocity)
{
    const CVector3f v = physicsVelocity * 0.01f;
    if (v.length() > 0.001f) {
        points.push_back(position);
        points.push_back(position + v * 0.25f);
    }
}

CVector3f followCameraPush(const std::vector<CVector4f>& worldPlanes, const std::vector<CVector3f>& points)
{
    CVector3f push;
    for (const CVector4f& plane : worldPlanes)
        for (const CVector3f& q : points) {
            const float s = plane.x * q.x + plane.y * q.y + plane.z * q.z + plane.w;
            if (s < 0.5f) {
                const float k = (0.5f - s) * (0.5f - s);
                push -= CVector3f(plane.x, plane.y, plane.z) * k;
            }
        }
    return push;
}

float followCameraZoom(float zoom, const CVector3f& viewDirection, const CVector3f& push, float frameMs)
{
    return clampZoom(zoom - viewDirection.normalized().dot(push) * 0.001f * frameMs);
}

CVector3f followCameraTarget(const CVector3f& target, const CVector3f& push, float frameMs)
{
    return target + CVector3f(push.x, 0, push.z) * (frameMs * 0.0012f);
}

const CMatrix& topViewOrientation()
{
    // The quarter turn about z comes first: the table's length then runs across the wide side of the
    // view, and the turn about x lifts the camera over the table looking down.
    static const CMatrix orientation = CMatrix::rotationZ(kOrbitHalfPi) * CMatrix::rotationX(kOrbitHalfPi);
    return orientation;
}

float topViewDistance(const CBoundingBoxf& tableBox, float fieldOfView)
{
    const float t = std::tan(fieldOfView / 2);
    const float a = -0.5f * (tableBox.max.z - tableBox.min.z) / (1.3333334f * t);
    const float b = -0.5f * (tableBox.max.x - tableBox.min.x) / t;
    return 1.05f * std::min(a, b);
}

CCameraPose cameraPoseFor(int32_t effectiveMode, float lookYaw, float lookPitch, float zoom, const CMatrix& orientation,
                          const CVector3f& target, float ballRadius, const CBoundingBoxf& tableBox, float fieldOfView)
{
    CCameraPose pose;
    if (effectiveMode == kCameraTopView) {
        pose.orientation = topViewOrientation();
        pose.distance = topViewDistance(tableBox, fieldOfView);
        return pose;
    }
    pose.lookYaw = lookYaw;
    pose.lookPitch = lookPitch;
    pose.distance = -zoom;
    pose.orientation = orientation;
    pose.target = {target.x, 2 * ballRadius, target.z};
    return pose;
}

CMatrix cameraGroupTransform(const CCameraPose& pose)
{
    return CMatrix::rotationY(pose.lookYaw) * CMatrix::rotationX(pose.lookPitch) *
           CMatrix::translation(0, 0, pose.distance) * pose.orientation *
           CMatrix::translation(pose.target.x, pose.target.y, pose.target.z);
}

} // namespace Tk3D

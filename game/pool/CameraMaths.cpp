/*
 * Computes camera poses and matrices from the values passed in; all that lasts between calls is
 * the constant top view matrix. cameraPoseFor gathers an orbit or the top view into a pose, and
 * cameraGroupTransform turns it into the camera-to-world matrix. viewClothShare and viewShows
 * invert that matrix to judge what a window shows, and turnViewPitch tries steeper pitches against
 * both. For the follow camera, followCameraPush sums a push from a set of points, and
 * followCameraZoom and followCameraTarget apply it.
 */
#include "game/pool/CameraMaths.h"

#include <algorithm>
#include <cmath>

namespace Tk3D {

namespace {
constexpr float kOrbitPi = 3.14159265f, kOrbitTwoPi = 6.28318531f, kOrbitHalfPi = 1.5707964f;
} // namespace

float wrapAngle(float a)
{
    // fmod leaves a value between -2π and 2π with the sign of a, so one turn added or taken off is
    // enough: 4 becomes about -2.28.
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
                // The push grows with the square of the shortfall, from zero at 0.5: s = 0.3 gives
                // 0.04, and s = -0.5, outside the wall, gives 1. Subtracting the inward normal
                // moves the camera toward that wall, which brings the point back into view.
                const float k = (0.5f - s) * (0.5f - s);
                push -= CVector3f(plane.x, plane.y, plane.z) * k;
            }
        }
    return push;
}

float followCameraZoom(float zoom, const CVector3f& viewDirection, const CVector3f& push, float frameMs)
{
    // A push against the view direction gives a negative dot product, so the camera backs away: -1
    // over 16 ms takes zoom 2 to 2.016.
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
    // Both terms are negative, so min picks the farther distance, the one that fits both extents.
    // With t = 0.3, a z extent of 2.4 and an x extent of 1.2, a is -3, b is -2 and the result is
    // -3.15.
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
    // Row vectors meet the leftmost matrix first. The look turns come before the shift by
    // distance, so they turn the camera in place; orientation comes after it and swings the camera
    // around the target.
    return CMatrix::rotationY(pose.lookYaw) * CMatrix::rotationX(pose.lookPitch) *
           CMatrix::translation(0, 0, pose.distance) * pose.orientation *
           CMatrix::translation(pose.target.x, pose.target.y, pose.target.z);
}

CViewCloth viewClothShare(const CCameraPose& pose, float fieldOfView, float aspect, const CBoundingBoxf& clothBox,
                          const CBoundingBoxf& tableBox)
{
    const CMatrix toWorld = cameraGroupTransform(pose);
    CMatrix view;
    if (!toWorld.inverse(view))
        return {};
    const float t = std::tan(fieldOfView / 2);
    const CVector3f eye(toWorld(3, 0), toWorld(3, 1), toWorld(3, 2));
    const CVector3f at = view.transformCoord(pose.target);
    // The target's height in the window, -1 (bottom) to 1 (top); the whole window when behind.
    const float targetY = at.z > 0 ? std::clamp(at.y / (at.z * t), -1.0f, 1.0f) : -1.0f;
    constexpr int kColumns = 40, kRows = 30;
    int above = 0, cloth = 0, room = 0;
    for (int row = 0; row < kRows; ++row) {
        // Rows run from the top down and are sampled at their centres, so the first one at or
        // below the target ends the count: with targetY 0, rows 0 to 14 are used.
        const float y = 1 - (float(row) + 0.5f) * 2 / kRows;
        if (y <= targetY)
            break;
        for (int column = 0; column < kColumns; ++column) {
            const float x = (float(column) + 0.5f) * 2 / kColumns - 1;
            const CVector3f sight = toWorld.transformNormal({x * t * aspect, y * t, 1});
            ++above;
            // A level or rising line does not come down to the table; leaving here also keeps
            // sight.y from being zero in the divisions below.
            if (sight.y >= 0) {
                ++room;
                continue;
            }
            const CVector3f onCloth = eye + sight * ((clothBox.max.y - eye.y) / sight.y);
            cloth += onCloth.x >= clothBox.min.x && onCloth.x <= clothBox.max.x && onCloth.z >= clothBox.min.z &&
                     onCloth.z <= clothBox.max.z;
            const CVector3f onTop = eye + sight * ((tableBox.max.y - eye.y) / sight.y);
            // A line that lands on the table but off the cloth counts as neither, so the two
            // shares need not add up to 1.
            room += onTop.x < tableBox.min.x || onTop.x > tableBox.max.x || onTop.z < tableBox.min.z ||
                    onTop.z > tableBox.max.z;
        }
    }
    if (above == 0)
        return {};
    return {float(cloth) / float(above), float(room) / float(above)};
}

bool viewShows(const CCameraPose& pose, float fieldOfView, float aspect, const CVector3f& point)
{
    CMatrix view;
    if (!cameraGroupTransform(pose).inverse(view))
        return false;
    const CVector3f c = view.transformCoord(point);
    const float t = std::tan(fieldOfView / 2);
    return c.z > 0 && std::abs(c.x) < c.z * t * aspect && std::abs(c.y) < c.z * t;
}

bool viewRunsAlongCushion(const CVector3f& cueBall, float yaw, const CBoundingBoxf& clothBox)
{
    // Sides run along z, where yaw 0 looks, and ends along x. Near a side, yaw 0.4 passes with a
    // cosine of 0.92 against the 0.87 needed; near an end its sine of 0.39 does not.
    const float along = std::cos(kAlongCushion);
    const bool nearSide = std::min(cueBall.x - clothBox.min.x, clothBox.max.x - cueBall.x) <= kCushionNear;
    const bool nearEnd = std::min(cueBall.z - clothBox.min.z, clothBox.max.z - cueBall.z) <= kCushionNear;
    return (nearSide && std::abs(std::cos(yaw)) >= along) || (nearEnd && std::abs(std::sin(yaw)) >= along);
}

float turnViewPitch(float pitch, float yaw, const CCameraPose& pose, const CVector3f& aimedAt, float fieldOfView,
                    float aspect, const CBoundingBoxf& clothBox, const CBoundingBoxf& tableBox)
{
    if (!viewRunsAlongCushion(pose.target, yaw, clothBox))
        return pitch;
    const auto mostlyCloth = [](const CViewCloth& v) { return v.cloth >= 0.5f && v.cloth > v.room; };
    const CViewCloth now = viewClothShare(pose, fieldOfView, aspect, clothBox, tableBox);
    if (mostlyCloth(now))
        return pitch;
    CCameraPose steeper = pose;
    float best = pitch, bestMargin = now.cloth - now.room;
    constexpr float kStep = 0.02f;
    // The slack of 1e-4 keeps rounding in the repeated additions from dropping a last step at
    // kTurnViewMaxPitch. Pitches rise, so the first one that passes is the lowest.
    for (float p = pitch + kStep; p <= kTurnViewMaxPitch + 1e-4f; p += kStep) {
        steeper.orientation = cameraOrientationOf(p, yaw);
        if (!viewShows(steeper, fieldOfView, aspect, aimedAt))
            continue;
        const CViewCloth v = viewClothShare(steeper, fieldOfView, aspect, clothBox, tableBox);
        if (mostlyCloth(v))
            return p;
        if (v.cloth - v.room > bestMargin) {
            best = p;
            bestMargin = v.cloth - v.room;
        }
    }
    return best;
}

} // namespace Tk3D

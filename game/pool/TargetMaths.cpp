/*
 * Computes marker matrices, picked indices and ball-in-hand positions from the arguments alone,
 * with no shared state. makePickRay builds the segment that pickBall and pickPocket test; the
 * indices they return refer to the vector passed in. ballInHandMove proposes a position without
 * regard to the limits, which ballInHandLimit applies separately.
 */
#include "game/pool/TargetMaths.h"

#include <cmath>

namespace Tk3D {

CMatrix ballMoverTransform(float pulse, float ballRadius, const CVector3f& ball)
{
    const float s = (pulse + 1) * ballRadius;
    // With row vectors the left matrix acts first, so the scaling does not touch the translation.
    return CMatrix::scaling(s, s, s) * CMatrix::translation(ball.x, ball.y, ball.z);
}

CMatrix goalArrowTransform(float pulse, float ballRadius, const CVector3f& ball)
{
    const float s = 1.5f * ballRadius;
    return CMatrix::scaling(s, s, s) * CMatrix::translation(ball.x, ball.y + (3 - 1.98f * pulse) * ballRadius, ball.z);
}

CMatrix pocketArrowTransform(float pulse, const CBoundingBoxf& pocketBox, float tableTop)
{
    // The arrow's height runs from tableTop + 0.1 at pulse 0 to tableTop + 0.001 at pulse 1.
    const float x = (pocketBox.min.x + pocketBox.max.x) / 2, z = (pocketBox.min.z + pocketBox.max.z) / 2;
    return CMatrix::scaling(0.075f, 0.075f, 0.075f) *
           CMatrix::translation(x, tableTop + (2 - 1.98f * pulse) * 0.05f, z);
}

std::optional<size_t> goalArrowEntry(uint32_t engineTime, int32_t pulseStartTime, size_t count)
{
    if (count == 0)
        return std::nullopt;
    // Unsigned subtraction stays right across a clock wrap: a start of -6 and a time of 4 give 10.
    // With 3 balls, 7000 ms gives 7000 / 3000 = 2, the third ball.
    const uint32_t since = engineTime - static_cast<uint32_t>(pulseStartTime);
    return static_cast<size_t>(since / 3000u) % count;
}

bool makePickRay(float mx, float my, float nearPlane, float farPlane, const CMatrix& projection,
                 const CMatrix& cameraWorld, CPickRay& ray)
{
    CMatrix unproject;
    if (!projection.inverse(unproject))
        return false;
    const CMatrix m = unproject * cameraWorld;
    // Clip coordinates already multiplied by w, the plane's depth, so a perspective inverse gives
    // points with w = 1 and no division is needed.
    const CVector4f a = m.transform({mx * nearPlane, my * nearPlane, 0, nearPlane});
    const CVector4f b = m.transform({mx * farPlane, my * farPlane, farPlane, farPlane});
    ray = {{a.x, a.y, a.z}, {b.x, b.y, b.z}};
    return true;
}

std::optional<size_t> pickBall(const std::vector<CVector3f>& centres, float ballRadius, const CPickRay& ray)
{
    std::optional<size_t> picked;
    float best = 0;
    for (size_t i = 0; i < centres.size(); ++i) {
        const CVector3f& c = centres[i];
        if (!sphereTouchesSegment({c, ballRadius}, ray.start, ray.end))
            continue;
        const float d = (c - ray.start).lengthSquared();
        if (!picked || d < best) {
            picked = i;
            best = d;
        }
    }
    return picked;
}

std::optional<size_t> pickPocket(const std::vector<CBoundingBoxf>& pocketBoxes, float tableTop, const CPickRay& ray)
{
    std::optional<size_t> picked;
    float best = 0;
    for (size_t i = 0; i < pocketBoxes.size(); ++i) {
        CBoundingBoxf box = pocketBoxes[i];
        box.max.y = tableTop;
        float t = 0;
        if (!box.intersectSegment(ray.start, ray.end, &t))
            continue;
        if (!picked || t < best) {
            picked = i;
            best = t;
        }
    }
    return picked;
}

std::optional<CVector3f> ballInHandLimit(int32_t mode, const CVector3f& q, const CVector3f& front)
{
    if (mode != 2 && mode != 3)
        return std::nullopt;
    // Tested first and returned alone: in mode 3 the corrected point may still lie beyond the
    // reach, which a further call with it then limits.
    if (front.z < q.z)
        return CVector3f(q.x, q.y, front.z);
    if (mode == 3) {
        const CVector3f d = q - front;
        const float distance = d.length();
        // Here d.z is at most 0, so shortening d cannot carry the ball past the mark.
        if (distance > kBallInHandReach)
            return front + d * (kBallInHandReach / distance);
    }
    return std::nullopt;
}

CVector3f ballInHandMove(const CVector3f& q, float dx, float dy, bool topView, float cameraYaw, float ballRadius)
{
    CVector3f d = topView ? CVector3f(dy, 0, dx) : CMatrix::rotationY(cameraYaw).transformCoord(CVector3f(dx, 0, -dy));
    CVector3f g = q + d * 0.001f;
    g.y = ballRadius;
    return g;
}

bool isFlatClothSample(float hitParam, float normalY)
{
    return hitParam >= 0 && hitParam <= 1 && std::fabs(normalY - 1) <= 0.001f;
}

int32_t wrapActionIndex(int32_t index, int32_t tabs, int32_t count)
{
    index += tabs;
    // Overshoot is not carried over: with 5 entries, index 3 and 4 tabs give 7, hence 0, not 2.
    // With count 0 the result is 0 or -1, neither a valid entry.
    if (index < 0)
        index = count - 1;
    if (index >= count)
        index = 0;
    return index;
}

} // namespace Tk3D

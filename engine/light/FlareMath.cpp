/*
 * Works out a flare sprite from the sun's camera-space direction. computeFlareSprite rejects a sun
 * behind the viewer, projects the sun onto the flare plane, sizes the sprite there and fades it by
 * its distance to the view's edges; an empty result at a step ends the work. flareColour
 * separately turns the light's colour into bytes.
 */
#include "engine/light/FlareMath.h"

#include <cfloat>
#include <cmath>

#include "engine/core/ColourBytes.h"

namespace Tk3D {

std::optional<CVector3f> pointAtDepth(const CVector3f& direction, float depth)
{
    if (direction.z == 0.0f)
        return std::nullopt;
    const float t = depth / direction.z;
    return direction * t;
}

float flareHalfSize(const CVector3f& d, float angle)
{
    const CVector3f toSun = -d;
    // Turning by one degree shows how far the point moves per degree. Straight ahead that is 30 *
    // tan(1 degree) = 0.524, so an angle of 0.1 radians, or 5.73 degrees, gives a half size of
    // about 3.
    const CVector3f turned = CMatrix::rotationY(kFlareReferenceAngle).transformNormal(toSun);
    const std::optional<CVector3f> p = pointAtDepth(toSun, kFlareDepth);
    const std::optional<CVector3f> q = pointAtDepth(turned, kFlareDepth);
    // Infinity fails the size limit in computeFlareSprite.
    if (!p || !q)
        return INFINITY;
    const float dx = p->x - q->x, dy = p->y - q->y;
    return angle * kDegreesPerRadian * std::sqrt(dx * dx + dy * dy);
}

float nearestEdgeValue(const std::vector<CVector4f>& planes, const CVector3f& point)
{
    // Without planes this value stands, and flareEdgeAlpha then gives 1.
    float m = FLT_MAX;
    for (std::size_t i = 0; i < planes.size() && i < 4; ++i) {
        const CVector4f& pl = planes[i];
        const float value = pl.x * point.x + pl.y * point.y + pl.z * point.z + pl.w;
        if (value < m)
            m = value;
    }
    return m;
}

std::optional<float> flareEdgeAlpha(float m, float halfSize)
{
    if (m <= -halfSize)
        return std::nullopt;
    // For half size 2, m = -1 gives 0.25 and m = 0 gives 0.5. A half size of 0 cannot get in here,
    // so the division is defined.
    if (std::fabs(m) < halfSize)
        return (m + halfSize) / (2.0f * halfSize);
    return 1.0f;
}

std::optional<CFlareSprite> computeFlareSprite(const CVector3f& d, float angle, const std::vector<CVector4f>& planes)
{
    if (sunIsBehindViewer(d))
        return std::nullopt;
    const std::optional<CVector3f> p = pointAtDepth(-d, kFlareDepth);
    if (!p)
        return std::nullopt;
    const float half = flareHalfSize(d, angle);
    // Not-a-number sizes are skipped along with oversized ones.
    if (!(std::fabs(half) <= kLargestFlareHalfSize))
        return std::nullopt;
    const CVector3f centre(p->x, p->y, kFlareDepth);
    const std::optional<float> alpha = flareEdgeAlpha(nearestEdgeValue(planes, centre), half);
    if (!alpha)
        return std::nullopt;
    CFlareSprite sprite;
    sprite.position = centre;
    sprite.halfSize = half;
    // + 0.0f turns a negative zero into zero: a sun straight ahead stands upright.
    sprite.rotation = std::atan2(p->x + 0.0f, p->y + 0.0f);
    sprite.alpha = *alpha;
    return sprite;
}

D3DCOLOR flareColour(const CVector3f& specular, const CVector3f* entryColour, float alpha)
{
    const CVector3f factor = entryColour ? *entryColour
                                         : CVector3f(kFlareColourFactor, kFlareColourFactor, kFlareColourFactor);
    return colourBytes(specular.x * factor.x, specular.y * factor.y, specular.z * factor.z, alpha);
}

} // namespace Tk3D

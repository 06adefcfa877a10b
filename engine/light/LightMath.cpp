/*
 * Turns a light's plain values into camera-space values and then into an entry for the effect
 * arrays. placeInCamera runs first, and effectLightEntry takes its result beside the original
 * values, which still supply colours and cone. diffuseContribution needs neither step.
 */
#include "engine/light/LightMath.h"

#include <cmath>

namespace Tk3D {

namespace {

bool isFinite(const CVector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

CVector3f zAxis(const CMatrix& m)
{
    return {m._31, m._32, m._33};
}

} // namespace

float attenuationScale(const CMatrix* toCamera, float toCameraDeterminant)
{
    if (!toCamera)
        return 1.0f;
    // A uniform scale k has determinant k³, so the cube root gives k back. With determinant 8 the
    // result is 0.5: a linear term of 0.1 becomes 0.05, and 0.1 × 10 equals 0.05 × 20. fabs drops
    // the sign that a mirroring matrix brings.
    return 1.0f / std::cbrt(std::fabs(toCameraDeterminant));
}

CVector3f scaleAttenuation(const CVector3f& attenuation, float scale)
{
    return {attenuation.x, attenuation.y * scale, attenuation.z * scale * scale};
}

CameraSpaceLight placeInCamera(const LightValues& light, const CMatrix* toCamera, float toCameraDeterminant)
{
    CameraSpaceLight placed;
    placed.position = toCamera ? toCamera->transformCoord(light.position) : light.position;
    placed.direction = toCamera ? zAxis(*toCamera) : CVector3f(0.0f, 0.0f, 1.0f);
    placed.attenuation = scaleAttenuation(light.attenuation, attenuationScale(toCamera, toCameraDeterminant));
    return placed;
}

EffectLightEntry effectLightEntry(const LightValues& light, const CameraSpaceLight& placed)
{
    EffectLightEntry entry;
    entry.diffuse = light.diffuse;
    entry.ambient = light.ambient;
    entry.specular = light.specular;
    entry.direction = placed.direction.normalized();
    switch (light.kind) {
    case LightKind::Directional:
        // Direction (0, 0, 1) gives (0, 0, -1e9); attenuation (1, 0, 0) keeps that distance from
        // dimming the light.
        entry.position = entry.direction * -kFarAway;
        entry.attenuation = {1.0f, 0.0f, 0.0f};
        entry.cone = {kFullCircle, kFullCircle, 1.0f};
        break;
    case LightKind::Point:
        entry.position = placed.position;
        entry.attenuation = placed.attenuation;
        entry.cone = {kFullCircle, kFullCircle, 1.0f};
        break;
    case LightKind::Spot:
        entry.position = placed.position;
        entry.attenuation = placed.attenuation;
        entry.cone = {light.theta, light.phi, light.falloff};
        break;
    }
    return entry;
}

CVector3f diffuseContribution(const LightValues& light)
{
    if (light.kind == LightKind::Directional)
        return light.diffuse;
    if (light.attenuation.y != 0.0f || light.attenuation.z != 0.0f)
        return {};
    const CVector3f share = light.diffuse / light.attenuation.x;
    // Dividing by a constant of 0 gives infinity or NaN, which would spoil the caller's whole sum.
    return isFinite(share) ? share : CVector3f();
}

} // namespace Tk3D

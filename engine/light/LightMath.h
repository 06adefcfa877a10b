// The arithmetic of lights on plain values: where a light stands in the active camera's space, how
// its attenuation follows the camera-space scale, what it writes into the effect light arrays and
// how much diffuse light it adds to a total. Portable.
#pragma once

#include "engine/core/Math.h"

namespace Tk3D {

enum class LightKind { Directional = 0, Point = 1, Spot = 2 };

// Used for the cone of lights without one: a full circle inside and outside.
constexpr float kFullCircle = 6.2831855f;
// How far a directional light's effect position lies against its direction.
constexpr float kFarAway = 1e9f;

// The current values of one light, as its value objects give them (in the light's own frame).
struct LightValues {
    LightKind kind = LightKind::Directional;
    CVector3f ambient, diffuse, specular;
    CVector3f position;                             // point and spot
    CVector3f attenuation{1.0f, 0.0f, 0.0f};        // constant, linear, quadratic; point and spot
    float theta = 0.0f, phi = 0.0f, falloff = 0.0f; // spot
};

// A light placed in the active camera's space.
struct CameraSpaceLight {
    CVector3f position;    // the position transformed into camera space
    CVector3f direction;   // the light frame's z axis in camera space, not normalised
    CVector3f attenuation; // coefficients for camera-space distances
};

// The scale that turns attenuation coefficients into camera-space ones: 1 over the cube root of
// the magnitude of the to-camera determinant; 1 without a to-camera matrix.
float attenuationScale(const CMatrix* toCamera, float toCameraDeterminant);

// (constant, linear × s, quadratic × s²).
CVector3f scaleAttenuation(const CVector3f& attenuation, float scale);

// `toCamera` null means the light's frame is the camera's own: positions stay as they are and the
// direction is (0, 0, 1).
CameraSpaceLight placeInCamera(const LightValues& light, const CMatrix* toCamera, float toCameraDeterminant);

// What one light writes into the effect light arrays (x, y, z of each float4).
struct EffectLightEntry {
    CVector3f diffuse, ambient, specular, direction, position, attenuation, cone;
};

EffectLightEntry effectLightEntry(const LightValues& light, const CameraSpaceLight& placed);

// The diffuse light the light adds to a total: a directional light its diffuse colour; a point or
// spot light without distance terms (linear and quadratic exactly 0) its diffuse colour over the
// constant term, unless that quotient is not finite (constant 0); any other light nothing.
CVector3f diffuseContribution(const LightValues& light);

} // namespace Tk3D

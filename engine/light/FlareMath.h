// The geometry of a sun's lens flare on the screen: where the sprite lies at flare depth, how big
// it is, how it fades at the edges of the view, and its colour bytes. Everything is in camera
// space; the sun's direction d is the light's local z axis there.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/D3DTypes.h"
#include "engine/core/Math.h"

namespace Tk3D {

constexpr float kFlareDepth = 30.0f;
constexpr float kFlareReferenceAngle = 0.01745329f; // 1 degree
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kLargestFlareHalfSize = 100.0f;
constexpr float kFlareColourFactor = 0.5f;

// A sprite before it is filed: centre at flare depth, half side, rotation about the view axis and
// edge alpha.
struct CFlareSprite {
    CVector3f position;
    float halfSize = 0.0f;
    float rotation = 0.0f;
    float alpha = 1.0f;
};

// The sun lies behind the viewer when its light travels away from the camera's view (d.z >= 0).
inline bool sunIsBehindViewer(const CVector3f& d)
{
    return !(d.z < 0.0f);
}

// The point where the line from the origin along `direction` meets the plane z = depth; none when
// the line runs parallel to the plane.
std::optional<CVector3f> pointAtDepth(const CVector3f& direction, float depth);

// The half size of a flare of angular size `angle` (radians): the angle measured at flare depth
// around the sun's point.
float flareHalfSize(const CVector3f& d, float angle);

// The smallest value of the first four planes (left, right, bottom, top) at `point`.
float nearestEdgeValue(const std::vector<CVector4f>& planes, const CVector3f& point);

// The edge alpha of a sprite whose centre has nearest edge value m; none when it lies wholly
// outside (m <= -half).
std::optional<float> flareEdgeAlpha(float m, float halfSize);

// The whole sprite of one flare entry of a sun in direction d, seen through a view with the given
// camera-space planes; none for a sun behind the viewer, an oversized sprite or one wholly
// outside the view.
std::optional<CFlareSprite> computeFlareSprite(const CVector3f& d, float angle, const std::vector<CVector4f>& planes);

// The sprite colour: the light's specular colour times the entry's colour (or times 0.5 without
// one), with the edge alpha, as A, R, G, B bytes.
D3DCOLOR flareColour(const CVector3f& specular, const CVector3f* entryColour, float alpha);

} // namespace Tk3D

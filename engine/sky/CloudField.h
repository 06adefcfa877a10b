// Particle clouds: camera-facing textured quads scattered over a periodic field around the camera
// at about 2750 units of height, drawn far to near, faded with distance and with the camera's
// altitude. Portable: the sky node builds the field at validate, and each frame wraps it around
// the camera, sorts it and copies the quads written here into the shared dynamic vertex buffer.
//
//   CCloudFieldLayout layout = cloudFieldLayout(weather);
//   std::vector<CCloudParticle> field = buildCloudField(weather);      // draws from the generator
//   placeCloudField(field.data(), field.size(), layout, camera);      // wrap, distances, sort
//   float far = cloudFarLimit(layout, farPlane);
//   std::size_t quads = writeCloudQuads(field.data(), field.size(), layout, far,
//                                      cloudAltitudeFade(camera.y, weather.metaballRadius[1]),
//                                      cloudsRgb, vertices);          // 4 per particle at most
//
// Contracts:
// - The field has cells of C = 2^e units, e = ceil(log2 r), r the larger of the two radii, and is
//   n = 2^(d + 5) cells across. Its grid points lie about 2 r / sqrt(3) apart; each is kept with
//   probability 4^-d, so the particle count does not depend on d.
// - After placeCloudField every particle lies in the n x n cells around the camera's cell, the
//   field repeating every n cells, and the particles are ordered farthest first.
// - A weather the field cannot be built from (no particle texture, no texture variants, a radius
//   that is not positive, a density exponent out of 0..kMaxWeatherDensityExponent) has no
//   particles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/sky/SkyVertex.h"

namespace Tk3D {

struct CWeather;

struct CCloudParticle {
    CVector3f local;    // x and z from the corner of its cell; y the height
    CVector3f world;    // this frame
    CVector3f toCamera; // camera minus world, this frame
    float distance = 0; // the length of toCamera
    int32_t column = 0, row = 0;
    int32_t cellX = 0, cellZ = 0;
};

struct CCloudFieldLayout {
    float radius = 0;            // r = max(R0, R1)
    float horizontalRadius = 0;  // R0
    float verticalRadius = 0;    // R1
    int32_t cellExponent = 0;    // e
    int32_t densityExponent = 0; // d
    float cellSize = 0;          // C = 2^e
    int32_t cellsAcross = 0;     // n = 2^(d + 5)
    int32_t columns = 1, rows = 1;
};

// ceil(log2 r) of a positive float, from its bits: the unbiased exponent when the mantissa is 0,
// else one more.
int32_t cloudCellExponent(float r);

// The layout of a weather's field.
CCloudFieldLayout cloudFieldLayout(const CWeather& weather);

// Whether a weather has particle clouds that can be built (see the contracts).
bool weatherHasCloudParticles(const CWeather& weather);

// The field of a weather: for each grid point, z rows outer and x inner, one draw for the keep
// test and, for a kept point, one each for the height, the texture column and the row.
std::vector<CCloudParticle> buildCloudField(const CWeather& weather);

// The cell of a coordinate: round-to-nearest of (v / C - 0.49999988).
int32_t cloudCellOf(float v, float cellSize);

// Moves particles that left the window of n x n cells around the camera's cell by a multiple of n
// cells to its other side, computes world positions, offsets and distances, and sorts the
// particles farthest first.
void placeCloudField(CCloudParticle* particles, std::size_t count, const CCloudFieldLayout& layout,
                     const CVector3f& camera);

// The distance at which particles have faded out: min(farPlane - 2 r, half the window - r).
float cloudFarLimit(const CCloudFieldLayout& layout, float farPlane);

// A particle's alpha before the altitude fade: 0 at distance r or less, rising to 1 at 3 r,
// falling to 0 within r / 2 of the far limit.
float cloudParticleAlpha(float distance, float radius, float farLimit);

// The altitude fade f = clamp(2 - |y - 2750| / (R1 + 250), 0, 1) of a camera at height y.
float cloudAltitudeFade(float cameraY, float r1);

// The flat layers a camera at height y sees, with their vertical fades (0: not drawn).
struct CCloudLayers {
    float upper = 0; // min((2750 + 0.9 R1 - y) 0.588 / R1, 1)
    float lower = 0; // min((y - (2750 - 0.8 R1)) 0.588 / R1, 1)
};
CCloudLayers cloudLayers(float cameraY, float r1);

// Writes a camera-facing quad per particle whose alpha (times `fade`) is above 0.01, in the
// particles' order, coloured `rgb` (0x00RRGGBB) with that alpha; returns the number of quads.
// `out` holds 4 count vertices.
std::size_t writeCloudQuads(const CCloudParticle* particles, std::size_t count, const CCloudFieldLayout& layout,
                            float farLimit, float fade, uint32_t rgb, CSkyVertex* out);

} // namespace Tk3D

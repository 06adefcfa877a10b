// Rain around the camera: drops that fill a cube centred on the camera, fall with the weather's
// speed, stay fixed in the world as the camera moves (a drop that leaves the cube comes back on
// its far side), and are drawn as streaks facing the camera, blurred along their motion. Portable:
// the sky node's rain batch copies the quads written here into the shared dynamic vertex buffer
// and draws them with the quad indices.
//
//   std::vector<CVector3f> drops = makeRainDrops(kRainDropCount);
//   CRainFrame f = rainFrame(weather, drops.size(), camera, nodeVelocity, seconds);
//   writeRainQuads(drops.data(), drops.size(), f, weather.rainDropSize, vertices);
//
// Contracts:
// - Drops are places in the unit cube; the cube around the camera has the edge
//   k = (drops / density)^(1/3), so that it holds `density` drops per cubic unit.
// - A drop's world position is C + k (frac(p + (S t - C) / k) - 0.5) for the camera C, the fall
//   speed S and the clock t in seconds.
// - A streak runs along L = B + dropSize B / |B| with B = (S + V) blurTime, V the node's
//   velocity; its alpha is the rain colour's alpha times dropSize / |L|.
// - No vertex is ever NaN: a streak without direction (S + V = 0 or a blur time of 0) falls
//   straight down, one drop size long; a drop on the streak's line through the camera, whose
//   width has no direction, gets a quad of no width, which draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D {

struct CWeather;

// Position and one texture pair: FVF XYZ | TEX1.
struct CRainVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(CRainVertex) == 20);

constexpr std::size_t kRainDropCount = 6000;

// Whether a weather rains: it has a rain texture and a density above 0.
bool weatherHasRain(const CWeather& weather);

// `count` drops from the shared generator: three draws each, scaled to 0..1, to z, y and x in
// that order.
std::vector<CVector3f> makeRainDrops(std::size_t count);

// The cube's edge for `count` drops at `density` (> 0) drops per cubic unit.
float rainCubeEdge(std::size_t count, float density);

// What one frame of rain draws with.
struct CRainFrame {
    CVector3f camera; // C, in the sky's space
    float edge = 0;   // k
    CVector3f drift;  // (S t - C) / k
    CVector3f streak; // L
    float alpha = 0;  // the rain colour's alpha times dropSize / |L|; 0 without a streak
};

// The streak of a drop moving with `velocity` (world units per second) for `blurMs`
// milliseconds: L as above, vertical and one drop size long without a direction of motion.
CVector3f rainStreak(const CVector3f& velocity, int32_t blurMs, float dropSize);

// The frame for a camera at `camera` in the sky's space, a node moving with `nodeVelocity` (in the
// same space) and the engine clock at `seconds`. The weather must rain (weatherHasRain).
CRainFrame rainFrame(const CWeather& weather, std::size_t dropCount, const CVector3f& camera,
                     const CVector3f& nodeVelocity, float seconds);

// Where drop `p` is this frame: C + k (frac(p + D) - 0.5).
CVector3f rainDropPosition(const CVector3f& p, const CRainFrame& frame);

// Writes four vertices per drop into `out` (4 count vertices): P (1, 1), P + W (1, 0),
// P + W + L (0, 0), P + L (0, 1), with the width W = normalize(q x L) dropSize across the view
// direction q = P - C and the streak.
void writeRainQuads(const CVector3f* drops, std::size_t count, const CRainFrame& frame, float dropSize,
                    CRainVertex* out);

} // namespace Tk3D

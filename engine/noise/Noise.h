// Gradient noise in one, two and three dimensions: smooth pseudo-random values that repeat every
// 256 units along each axis and are exactly 0 at every lattice point. The gradient tables are
// filled once, on first use, from the game's one random sequence (engine/core/Random.h), so they
// depend on how many values were drawn before.
//
//   const float h = noise3({x * 0.05f, y * 0.05f, 0.0f}); // roughly within [-0.5, 0.5]
//
// Contracts:
// - Every noise function fills the tables first when they are not filled yet, drawing 1,791
//   values; initNoise fills them again from the current state of the sequence (1,791 draws).
// - Inputs from -4096 up give Perlin's reference noise; the lattice cell of a coordinate is its
//   floor, so values below -4096 continue the same field. Infinite and NaN coordinates, and those
//   beyond 2^31, give meaningless values but never read outside the tables.
// - The periodic forms wrap the lattice by a mask, the period minus 1, for periods that are
//   powers of two from 1 to 256; only the mask's low eight bits count.
// - Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"

namespace Tk3D {

// Lattice size, index mask and the offset added to every input.
constexpr int kNoiseLattice = 256;
constexpr int kNoiseMask = 255;
constexpr float kNoiseOffset = 4096.0f;
// Entries per table: the lattice twice, and two more so that b + 1 never needs a wrap.
constexpr int kNoiseTableSize = kNoiseLattice + kNoiseLattice + 2;

// The shared tables: a permutation of 0..255 and one-, two- and three-dimensional gradients
// (the latter two of unit length). Entries 256..513 repeat entries 0..257.
struct CNoiseTables {
    int32_t permutation[kNoiseTableSize];
    float g1[kNoiseTableSize];
    float g2[kNoiseTableSize][2];
    float g3[kNoiseTableSize][3];
};

float noise1(float x);
float noise2(float x, float y);
float noise3(float x, float y, float z);
inline float noise3(const CVector3f& p)
{
    return noise3(p.x, p.y, p.z);
}

// The same noise with the lattice indices of each axis wrapped by its mask: the field repeats
// every mask + 1 units.
float noise2Periodic(float x, float y, int32_t mask);
float noise3Periodic(float x, float y, float z, int32_t maskX, int32_t maskY, int32_t maskZ);

// Noise of the dimension `kind` names at p: 0 gives 0, 1 noise1(x), 2 noise2(x, y), any other
// noise3(x, y, z).
float noiseByKind(const CVector3f& p, int kind);

void initNoise();
// The tables, filled first when they are not yet.
const CNoiseTables& noiseTables();

// `low` when value < low, else `high` when value > high, else value.
constexpr float clampf(float value, float low, float high)
{
    return value < low ? low : value > high ? high : value;
}

} // namespace Tk3D

// Fractal sums of gradient noise over octaves of rising frequency: fractional Brownian motion
// (fractalNoise), a multiplicative multifractal and a hybrid multifractal.
//
//   const float height = fractalNoise(p, 0.9f, 2.0f, 5.5f);
//
// Contracts:
// - Octave i is noise3(p * lacunarity^i), weighted by (lacunarity^i)^-H. A fractional octave count
//   adds its fraction of the next octave, so 2.5 octaves are octaves 0 and 1 and half of octave 2,
//   and the sum changes smoothly with the count.
// - Each function keeps its own table of the ten weights and computes it again when it is called
//   with another H or lacunarity (compared exactly); results never depend on earlier calls.
// - The octave count must be below 10 (ten weights); 10 or more, or NaN, throws std::out_of_range.
// - hybridMultifractal always takes octave 0 whole.
// - Main thread only (the weight tables are process-wide).
#pragma once

#include "engine/core/Math.h"

namespace Tk3D {

// The number of octave weights each fractal sum keeps: octave counts stay below it.
constexpr int kFractalOctaveLimit = 10;

// The sum over octaves of noise3(p_i) * w_i.
float fractalNoise(const CVector3f& p, float H, float lacunarity, float octaves);
// The product over the whole octaves of noise3(p_i) * offset * w_i, plus the fractional part's
// noise3(p_i) * w_i.
float multifractal(const CVector3f& p, float H, float lacunarity, float octaves, float offset);
// Octave 0's (noise3(p) + offset) * w_0, then each further octave's (noise3(p_i) + offset) * w_i
// scaled by the previous octave's contribution (at most 1): rough where the field is high,
// smooth where it is low.
float hybridMultifractal(const CVector3f& p, float H, float lacunarity, float octaves, float offset);

} // namespace Tk3D

// Sums of gradient noise over halving frequencies: turbulence (absolute values, for marble and
// fire), its tileable two-dimensional form, and a cloud-cover curve built on the latter.
//
// Contracts:
// - turbulence(p, f): the sum of |noise3(p * f)| / f for f, f/2, f/4, ... while the frequency is
//   at least 1. A frequency below 1 gives 0.
// - periodicTurbulence2(x, y, f): the same sum of signed two-dimensional noise whose period halves
//   with the frequency (256, 128, ... and at least 1), clamped to [-1, 1]. It repeats every 256
//   units of x and y for a frequency of at most 256.
// - coverCurve(x, y, f, cover, sharpness): cloud density from that turbulence: 0 where the cloud
//   is thin, rising towards 1 (exactly 1 where the turbulence is -1), for cover > 0 and sharpness
//   in (0, 1); the nearer sharpness is to 0, the harder the edges.
// - An infinite frequency is treated as 0 (nothing to sum).
#pragma once

#include "engine/core/Math.h"

namespace Tk3D {

float turbulence(const CVector3f& p, float frequency);
float periodicTurbulence2(float x, float y, float frequency);
float coverCurve(float x, float y, float frequency, float cover, float sharpness);

} // namespace Tk3D

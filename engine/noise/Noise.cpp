#include "engine/noise/Noise.h"

#include <cmath>

#include "engine/core/Random.h"

namespace Tk3D {

namespace {

CNoiseTables g_tables;
bool g_start = true;

// One gradient component in [-1, 1): (rand mod 512 - 256) / 256.
float gradientComponent()
{
    return float(nextRandom() % (kNoiseLattice + kNoiseLattice) - kNoiseLattice) * (1.0f / kNoiseLattice);
}

template <std::size_t N>
void normalise(float (&v)[N])
{
    float sum = 0.0f;
    for (float c : v)
        sum += c * c;
    const float scale = 1.0f / std::sqrt(sum);
    for (float& c : v)
        c *= scale;
}

} // namespace

void initNoise()
{
    CNoiseTables& t = g_tables;
    for (int i = 0; i < kNoiseLattice; ++i) {
        t.permutation[i] = i;
        t.g1[i] = gradientComponent();
        for (float& c : t.g2[i])
            c = gradientComponent();
        normalise(t.g2[i]);
        for (float& c : t.g3[i])
            c = gradientComponent();
        normalise(t.g3[i]);
    }
    for (int i = kNoiseLattice - 1; i > 0; --i) {
        const int j = nextRandom() % kNoiseLattice;
        const int32_t k = t.permutation[i];
        t.permutation[i] = t.permutation[j];
        t.permutation[j] = k;
    }
    // Ascending, so entries 512 and 513 take the copies of entries 256 and 257 just written.
    for (int i = 0; i < kNoiseLattice + 2; ++i) {
        const int to = kNoiseLattice + i;
        t.permutation[to] = t.permutation[i];
        t.g1[to] = t.g1[i];
        t.g2[to][0] = t.g2[i][0];
        t.g2[to][1] = t.g2[i][1];
        for (int k = 0; k < 3; ++k)
            t.g3[to][k] = t.g3[i][k];
    }
    g_start = false;
}

const CNoiseTables& noiseTables()
{
    if (g_start)
        initNoise();
    return g_tables;
}

float noise1(float x)
{
    const CNoiseTables& tables = noiseTables();
    const float t = x + kNoiseOffset;
    // The floor of t for every t a float resolves: round to nearest of t just under one half less.
    const int32_t i = int32_t(std::lrint(t - 0.49999988f));
    const float f = t - float(i);
    const int b0 = i & kNoiseMask;
    const int b1 = (b0 + 1) & kNoiseMask;
    const float u = f * tables.g1[tables.permutation[b0]];
    const float v = (f - 1.0f) * tables.g1[tables.permutation[b1]];
    const float s = f * f * (3.0f - 2.0f * f);
    return u + s * (v - u);
}

} // namespace Tk3D

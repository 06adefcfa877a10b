/*
 * Computes gradient noise in one, two and three dimensions from one process-wide set of tables. A
 * lookup finds the lattice cell on each axis, hashes the cell's corners through the permutation to
 * pick gradients, and blends the gradients' dot products along a smooth curve. The tables are
 * filled from the random generator by initNoise(), or by the first lookup if nobody called it.
 * That first fill takes no lock, so it has to finish before several threads look up noise. The
 * periodic forms differ from the plain ones only in a narrower index mask.
 */
#include "engine/noise/Noise.h"

#include <cmath>

#include "engine/core/Random.h"
#include "engine/noise/LatticeCell.h"

namespace Tk3D {

namespace {

CNoiseTables g_tables;
// True until the tables are filled once.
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

// Each call draws fresh random numbers, so calling it again changes the noise. For a given
// generator state the tables depend on the order of the draws: reordering the loops gives another
// pattern.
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
        // Drawn from the whole table, not just up to i. Each step is a swap, so the table still
        // holds every number from 0 to 255 once.
        const int j = nextRandom() % kNoiseLattice;
        const int32_t k = t.permutation[i];
        t.permutation[i] = t.permutation[j];
        t.permutation[j] = k;
    }
    // Ascending, so entries 512 and 513 take the copies of entries 256 and 257 just written.
    for (int i = 0; i < kNoiseLattice + 2; ++i) {
        // The copies let a lookup add a table value and a lattice index, each at most 255, and use
        // the sum up to 510 without masking again.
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

namespace {

// One axis of a lookup: the two lattice indices around the coordinate and the offsets of the
// coordinate from them.
struct CNoiseAxis {
    int b0, b1;
    float r0, r1;
};

// The mask wraps both neighbours: with mask 3, cell 7 gives b0 = 3 and b1 = 0. The offset r1 is r0
// - 1, measured from the upper neighbour and so never positive.
CNoiseAxis noiseAxis(float coordinate, int32_t mask)
{
    const CLatticeCell c = latticeCell(coordinate + kNoiseOffset);
    const int b0 = c.cell & mask;
    return {b0, (b0 + 1) & mask, c.fraction, c.fraction - 1.0f};
}

// Its slope is 0 at t = 0 and t = 1, so neighbouring cells join without a crease. For t = 0.25 it
// gives 0.0625 * 2.5 = 0.15625.
float fadeCurve(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float mix(float t, float a, float b)
{
    return a + t * (b - a);
}

float noise2Masked(float x, float y, int32_t maskX, int32_t maskY)
{
    const CNoiseTables& t = noiseTables();
    const CNoiseAxis ax = noiseAxis(x, maskX);
    const CNoiseAxis ay = noiseAxis(y, maskY);
    const int i = t.permutation[ax.b0];
    const int j = t.permutation[ax.b1];
    // In q10 the first digit is the x corner and the second the y corner. The x hash is added to
    // the y index and hashed again, so both axes affect the gradient.
    const float* q00 = t.g2[t.permutation[i + ay.b0]];
    const float* q10 = t.g2[t.permutation[j + ay.b0]];
    const float* q01 = t.g2[t.permutation[i + ay.b1]];
    const float* q11 = t.g2[t.permutation[j + ay.b1]];
    const float sx = fadeCurve(ax.r0);
    const float sy = fadeCurve(ay.r0);
    const float a = mix(sx, ax.r0 * q00[0] + ay.r0 * q00[1], ax.r1 * q10[0] + ay.r0 * q10[1]);
    const float b = mix(sx, ax.r0 * q01[0] + ay.r1 * q01[1], ax.r1 * q11[0] + ay.r1 * q11[1]);
    return mix(sy, a, b);
}

float noise3Masked(float x, float y, float z, int32_t maskX, int32_t maskY, int32_t maskZ)
{
    const CNoiseTables& t = noiseTables();
    const CNoiseAxis ax = noiseAxis(x, maskX);
    const CNoiseAxis ay = noiseAxis(y, maskY);
    const CNoiseAxis az = noiseAxis(z, maskZ);
    const int i = t.permutation[ax.b0];
    const int j = t.permutation[ax.b1];
    // These hashes cover x and y only. The z index is added afterwards and goes straight into g3,
    // which is why that table needs its upper copy too.
    const int b00 = t.permutation[i + ay.b0];
    const int b10 = t.permutation[j + ay.b0];
    const int b01 = t.permutation[i + ay.b1];
    const int b11 = t.permutation[j + ay.b1];
    const float sx = fadeCurve(ax.r0);
    const float sy = fadeCurve(ay.r0);
    const float sz = fadeCurve(az.r0);
    auto at = [&](int b, float rx, float ry, float rz) {
        const float* q = t.g3[b];
        return rx * q[0] + ry * q[1] + rz * q[2];
    };
    // Blends the four corners on the lower z side; the next statement does the same for the upper
    // side.
    const float c = mix(sy, mix(sx, at(b00 + az.b0, ax.r0, ay.r0, az.r0), at(b10 + az.b0, ax.r1, ay.r0, az.r0)),
                        mix(sx, at(b01 + az.b0, ax.r0, ay.r1, az.r0), at(b11 + az.b0, ax.r1, ay.r1, az.r0)));
    const float d = mix(sy, mix(sx, at(b00 + az.b1, ax.r0, ay.r0, az.r1), at(b10 + az.b1, ax.r1, ay.r0, az.r1)),
                        mix(sx, at(b01 + az.b1, ax.r0, ay.r1, az.r1), at(b11 + az.b1, ax.r1, ay.r1, az.r1)));
    return mix(sz, c, d);
}

} // namespace

float noise1(float x)
{
    const CNoiseTables& t = noiseTables();
    const CNoiseAxis a = noiseAxis(x, kNoiseMask);
    // At a lattice point r0 is 0, which makes both u and the blend factor 0, so the noise is 0
    // there.
    const float u = a.r0 * t.g1[t.permutation[a.b0]];
    const float v = a.r1 * t.g1[t.permutation[a.b1]];
    return mix(fadeCurve(a.r0), u, v);
}

float noise2(float x, float y)
{
    return noise2Masked(x, y, kNoiseMask, kNoiseMask);
}

float noise3(float x, float y, float z)
{
    return noise3Masked(x, y, z, kNoiseMask, kNoiseMask, kNoiseMask);
}

// The pattern repeats every mask + 1 units when the mask is one less than a power of two, so 7
// gives a period of 8. Other masks break the joins: with 5, cell 3 ends at corner 0 but cell 4
// starts at corner 4.
float noise2Periodic(float x, float y, int32_t mask)
{
    return noise2Masked(x, y, mask & kNoiseMask, mask & kNoiseMask);
}

float noise3Periodic(float x, float y, float z, int32_t maskX, int32_t maskY, int32_t maskZ)
{
    return noise3Masked(x, y, z, maskX & kNoiseMask, maskY & kNoiseMask, maskZ & kNoiseMask);
}

float noiseByKind(const CVector3f& p, int kind)
{
    switch (kind) {
    case 0:
        return 0.0f;
    case 1:
        return noise1(p.x);
    case 2:
        return noise2(p.x, p.y);
    // Any kind other than 0, 1 or 2 takes the three-dimensional form, negative numbers included.
    default:
        return noise3(p.x, p.y, p.z);
    }
}

} // namespace Tk3D

#include "engine/noise/FractalNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/noise/Noise.h"

namespace Tk3D {

namespace {

// The octave weights (lacunarity^i)^-H of one fractal sum, for the pair they were computed for.
class CFractalWeights {
public:
    const float* weightsFor(float H, float lacunarity)
    {
        if (!m_filled || H != m_H || lacunarity != m_lacunarity) {
            for (int i = 0; i < kFractalOctaveLimit; ++i)
                m_weights[i] = float(std::pow(std::pow(double(lacunarity), i), -double(H)));
            m_H = H;
            m_lacunarity = lacunarity;
            m_filled = true;
        }
        return m_weights;
    }

private:
    float m_weights[kFractalOctaveLimit] = {};
    float m_H = 0.0f;
    float m_lacunarity = 0.0f;
    bool m_filled = false;
};

CFractalWeights g_fbmWeights;
CFractalWeights g_multifractalWeights;
CFractalWeights g_hybridWeights;

// The whole octaves of a count below the limit (none for a negative count), checked first.
int wholeOctaves(float octaves)
{
    if (!(octaves < float(kFractalOctaveLimit))) {
        char text[96];
        std::snprintf(text, sizeof text, "fractal noise octave count %g is not below %d", double(octaves),
                      kFractalOctaveLimit);
        throw std::out_of_range(text);
    }
    int whole = 0;
    while (float(whole + 1) <= octaves)
        ++whole;
    return whole;
}

// The fraction of the octave after the whole ones that a count adds.
float octaveFraction(float octaves)
{
    return octaves - std::floor(octaves);
}

// The whole octaves folded into `start` by `combine` (value, noise, weight), then the fraction of
// the next octave added.
template <class Combine>
float foldOctaves(CFractalWeights& weights, const CVector3f& point, float H, float lacunarity, float octaves,
                  float start, Combine combine)
{
    const int whole = wholeOctaves(octaves);
    const float* w = weights.weightsFor(H, lacunarity);
    CVector3f p = point;
    float value = start;
    int i = 0;
    for (; i < whole; ++i) {
        value = combine(value, noise3(p), w[i]);
        p *= lacunarity;
    }
    if (const float r = octaveFraction(octaves); r != 0.0f)
        value += r * noise3(p) * w[i];
    return value;
}

} // namespace

float fractalNoise(const CVector3f& point, float H, float lacunarity, float octaves)
{
    return foldOctaves(g_fbmWeights, point, H, lacunarity, octaves, 0.0f,
                       [](float value, float noise, float weight) { return value + noise * weight; });
}

float multifractal(const CVector3f& point, float H, float lacunarity, float octaves, float offset)
{
    return foldOctaves(g_multifractalWeights, point, H, lacunarity, octaves, 1.0f,
                       [offset](float value, float noise, float weight) { return value * (noise * offset * weight); });
}

float hybridMultifractal(const CVector3f& point, float H, float lacunarity, float octaves, float offset)
{
    const int whole = wholeOctaves(octaves);
    const float* w = g_hybridWeights.weightsFor(H, lacunarity);
    CVector3f p = point;
    float result = (noise3(p) + offset) * w[0];
    float weight = result;
    int i = 1;
    for (; i < whole; ++i) {
        p *= lacunarity;
        weight = std::min(weight, 1.0f);
        const float signal = (noise3(p) + offset) * w[i];
        const float increment = weight * signal;
        result += increment;
        weight = increment;
    }
    p *= lacunarity;
    if (const float r = octaveFraction(octaves); r != 0.0f)
        result += r * noise3(p) * w[i];
    return result;
}

} // namespace Tk3D

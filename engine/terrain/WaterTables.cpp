/*
 * Computes the tables behind the water's look and reads its frame sequence from text. seed fills a
 * random table and two starting wave states; stepWave then advances the waves through three
 * rotating buffers and writes normals as bytes. The ground fractal draws on the same random table,
 * so seed must come before both, and its heights are then packed into texel alpha. The Fresnel
 * table and the frame sequence depend on none of this.
 */
#include "engine/terrain/WaterTables.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/core/Random.h"
#include "engine/text/CheckedFormat.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextNumbers.h"

namespace Tk3D::Terrain {
namespace {

constexpr int kWaveMask = kWaveSize - 1;
constexpr int kGroundMask = kGroundSize - 1;

int waveCell(int row, int column)
{
    // The masks wrap row or column -1 to the last one, so the wave field tiles without a seam;
    // this needs a power-of-two size.
    return (row & kWaveMask) * kWaveSize + (column & kWaveMask);
}

int8_t signedByte(float value)
{
    return int8_t(std::lround(value * 127.0f));
}

} // namespace

void CWaterTables::seed()
{
    for (float& entry : m_random)
        entry = float(nextRandom()) * (1.0f / 16384.0f) - 1.0f;

    // Cleared because the octaves below are added onto the contents. Their amplitudes run 1, 1/2,
    // 1/4, 1/8, 1/16 for k from 4 to 64.
    for (auto& buffer : m_waves)
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    constexpr double kPi = std::numbers::pi;
    double amplitude = 1.0;
    for (int k = 4; k <= 64; k *= 2, amplitude *= 0.5) {
        for (int l = 0; l < kWaveSize; ++l) {
            for (int m = 0; m < kWaveSize; ++m) {
                const double a = nextRandom() / 16383.0 - 1.5;
                const double b = nextRandom() / 16383.0 - 1.5;
                const double phase = (-a * m) / 128.0 + ((1.0 - a) * l) / 128.0;
                // Both buffers share a and b and differ by a tiny phase shift, so they act as two
                // successive moments and give the waves their first motion. Buffer 1 is the later
                // one.
                m_waves[0][size_t(waveCell(l, m))] += float(amplitude * std::sin((phase + b) * kPi * k));
                m_waves[1][size_t(waveCell(l, m))] += float(amplitude *
                                                            std::sin((phase - 5.4945052e-05 + b) * kPi * k));
            }
        }
    }
    m_next = 2;
}

float CWaterTables::randomAt(int row, int column) const
{
    return m_random[size_t((row & (kRandomTableSize - 1)) * kRandomTableSize + (column & (kRandomTableSize - 1)))];
}

void CWaterTables::stepWave()
{
    // With m_next = 2 this reads buffer 1 as the latest and 0 as the one before; the oldest, 0, is
    // overwritten by the next step.
    const int cur = m_next;
    const int prev = (cur + 2) % 3;
    const int prevprev = (cur + 1) % 3;
    std::vector<float>& out = m_waves[size_t(cur)];
    const std::vector<float>& p = m_waves[size_t(prev)];
    const std::vector<float>& pp = m_waves[size_t(prevprev)];
    for (int row = 0; row < kWaveSize; ++row) {
        for (int column = 0; column < kWaveSize; ++column) {
            const size_t k = size_t(waveCell(row, column));
            const float left = p[size_t(waveCell(row, column - 1))];
            const float right = p[size_t(waveCell(row, column + 1))];
            const float up = p[size_t(waveCell(row - 1, column))];
            const float down = p[size_t(waveCell(row + 1, column))];
            // A discrete wave equation: the same as 2p - pp + 0.01 * (neighbours - 4p). The
            // weights keep a level surface level: with 1 everywhere, 0.04 + 1.96 - 1 = 1. Changing
            // one factor alone would make it drift.
            out[k] = 0.01f * (left + right + up + down) + 1.96f * p[k] - pp[k];
            // The slope comes from the latest finished buffer, not the one being written, so the
            // bytes lag one step behind. ny = 4 keeps the length above zero; a difference of 3
            // across x alone gives 3 / 5, stored as 76.
            float nx = left - right, ny = 4.0f, nz = up - down;
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= len;
            nz /= len;
            m_waveBytes[2 * k] = signedByte(nx);
            m_waveBytes[2 * k + 1] = signedByte(nz);
            (void)ny;
        }
    }
    m_next = prevprev;
}

CWaterTables& waterTables()
{
    static CWaterTables tables;
    return tables;
}

std::vector<float> makeGroundFractal(const CWaterTables& tables)
{
    std::vector<float> h(size_t(kGroundSize) * kGroundSize, -32768.0f);
    auto at = [&h](int i, int j) -> float& {
        return h[size_t(i & kGroundMask) * kGroundSize + size_t(j & kGroundMask)];
    };
    for (int i = 0; i < kGroundSize; i += 32)
        for (int j = 0; j < kGroundSize; j += 32)
            at(i, j) = 0.0f;

    const float r = kGroundRoughness;
    // Each pass halves the spacing and the random offset. All three loops read points of the
    // coarser grid only, so their order within a pass is free, but the passes must run from coarse
    // to fine. Wrapped indices make the result tile.
    for (int s = 16; s >= 1; s /= 2) {
        const float scale = float(s) * r;
        // Diamonds: the mean of the four diagonal neighbours.
        for (int i = s, outer = 1; i < kGroundSize; i += 2 * s, outer += 2)
            for (int j = s, inner = 1; j < kGroundSize; j += 2 * s, inner += 2)
                at(i, j) = (at(i - s, j - s) + at(i - s, j + s) + at(i + s, j - s) + at(i + s, j + s)) * 0.25f +
                           tables.randomAt(inner, outer) * scale;
        // Along rows, then along columns: the mean of the two neighbours.
        for (int i = 0, outer = 0; i < kGroundSize; i += 2 * s, outer += 2)
            for (int j = s, inner = 1; j < kGroundSize; j += 2 * s, inner += 2)
                at(i, j) = (at(i, j - s) + at(i, j + s)) * 0.5f + tables.randomAt(inner, outer) * scale;
        for (int i = s, outer = 1; i < kGroundSize; i += 2 * s, outer += 2)
            for (int j = 0, inner = 0; j < kGroundSize; j += 2 * s, inner += 2)
                at(i, j) = (at(i - s, j) + at(i + s, j)) * 0.5f + tables.randomAt(inner, outer) * scale;
    }
    return h;
}

std::vector<uint32_t> makeGroundTexels(const std::vector<float>& fractal)
{
    if (fractal.size() != size_t(kGroundSize) * kGroundSize)
        throw std::invalid_argument("ground fractal of the wrong size");
    std::vector<uint32_t> texels(fractal.size());
    for (int j = 0; j < kGroundSize; ++j) {
        for (int i = 0; i < kGroundSize; ++i) {
            const long height = std::lround(5.3 / double(kGroundRoughness) *
                                            fractal[size_t(i) * kGroundSize + size_t(j)]);
            // Height 0 gives 127 * 3 / 4 = 95, and 191 is the most possible; heights outside -127
            // to 128 wrap round. Dividing by the roughness above cancels its scale.
            const uint32_t alpha = uint32_t((height + 127) & 0xFF) * 3 / 4;
            texels[size_t(j) * kGroundSize + size_t(i)] = alpha << 24;
        }
    }
    return texels;
}

float fresnelTerm(float cosTheta, float refractionIndex)
{
    // Needs an index above 1, or g may be zero or not a number at grazing angles. For index 1.5
    // the result runs from 1 at cosine 0 to 0.04 at cosine 1.
    const double c = cosTheta;
    const double g = std::sqrt(double(refractionIndex) * refractionIndex + c * c - 1.0);
    const double a = (g - c) / (g + c);
    const double b = (c * (g + c) - 1.0) / (c * (g - c) + 1.0);
    return float(0.5 * a * a * (1.0 + b * b));
}

std::array<uint8_t, 256> makeFresnelTexels()
{
    std::array<uint8_t, 256> texels{};
    for (int i = 0; i < 256; ++i)
        texels[size_t(i)] = uint8_t(std::lround(fresnelTerm(float(i) / 255.0f, kWaterRefractionIndex) * 255.0f));
    return texels;
}

std::string CWaterSequence::frameName(int k) const
{
    return formatChecked(fileName, {firstFrame + k});
}

int CWaterSequence::frameOfEntry(int entry) const
{
    const int n = frameCount();
    // Plays forwards, then backwards: three frames give 0, 1, 2, 2, 1, 0. Entries must lie in 0 to
    // 2n - 1.
    return entry < n ? entry : 2 * n - 1 - entry;
}

uint32_t CWaterSequence::cycleMs() const
{
    // Whole milliseconds, rounded down: three frames at 7 per second give 6000 / 7 = 857.
    return uint32_t(2 * frameCount() * 1000 / fps);
}

namespace {

int readWaterInteger(CStructuredDataText& r, const char* key)
{
    std::string text;
    r.readString(key, text);
    const auto value = TextNumbers::toInt32(text);
    if (!value)
        throw std::runtime_error(std::string("\"") + key + "\" is not an integer in terra/water.txt");
    return *value;
}

} // namespace

CWaterSequence readWaterSequence(CStructuredDataText& r)
{
    CWaterSequence sequence;
    sequence.firstFrame = readWaterInteger(r, "firstFrame");
    sequence.lastFrame = readWaterInteger(r, "lastFrame");
    // Widened to 64 bits so that extreme frame numbers cannot overflow the difference.
    const int64_t frames = int64_t(sequence.lastFrame) - sequence.firstFrame + 1;
    if (frames < 1)
        throw std::runtime_error("Number of frames is < 1 in terra/water.txt");
    if (frames > kMaxWaterFrames)
        throw std::runtime_error("Number of frames is > " + std::to_string(kMaxWaterFrames) + " in terra/water.txt");
    // Must be at least 1 because cycleMs divides by it.
    sequence.fps = readWaterInteger(r, "FPS");
    if (sequence.fps < 1)
        throw std::runtime_error("FPS is < 1 in terra/water.txt");
    r.readString("fileName", sequence.fileName);
    // The first frame number serves as a trial argument, so a bad pattern fails here rather than
    // later in frameName.
    const CFormatArg frameNumber(sequence.firstFrame);
    if (!formatMatches(sequence.fileName, {&frameNumber, 1}))
        throw std::runtime_error("\"fileName\" is not a format of one integer in terra/water.txt");
    return sequence;
}

} // namespace Tk3D::Terrain

// The terrain's procedural textures on the CPU: the module-wide random table and wave buffers
// (drawn from the one generator, whose 15-bit values the formulas assume), the wave step that
// animates the water bump map, the diamond-square ground fractal, the Fresnel lookup values and the
// reader of the bump frame sequence "terra/water.txt". The device half uploads what these make.
//
// Contracts:
// - seed() draws 32·32 values for the random table, then 2 per cell and octave (5 octaves) for the
//   wave buffers 0 and 1; the next buffer written is 2.
// - stepWave() runs one step of the wave equation (coefficient 0.01, edges wrapping) and writes the
//   wave bytes: per cell the x and z of the surface normal, ·127, as two signed bytes. A flat field
//   gives (0, 0).
// - makeGroundFractal() is the wrapping 1024 × 1024 field h[i][j] (index i·1024 + j), roughness 0.07.
// - Fresnel texels: 256 values for cos θ = i/255, refraction index 1.378: 0 → 255, 255 → 6.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D {
class CStructuredDataText;
}

namespace Tk3D::Terrain {

constexpr int kRandomTableSize = 32;
constexpr int kWaveSize = 128;
constexpr int kGroundSize = 1024;
constexpr float kGroundRoughness = 0.07f;
constexpr float kWaterRefractionIndex = 1.378f;
// The longest bump frame sequence "terra/water.txt" may ask for; it plays forward and back, so the
// terrain holds twice as many textures.
constexpr int kMaxWaterFrames = 256;

class CWaterTables {
public:
    void seed();
    // Entry (i mod 32, j mod 32) of the random table; negative i and j wrap too.
    float randomAt(int row, int column) const;
    void stepWave();

    // Buffer `b` (0..2), 128 × 128 floats row by row.
    std::vector<float>& wave(int b) { return m_waves[size_t(b)]; }
    int nextWave() const { return m_next; }
    // 128 × 128 × 2 signed bytes (V8U8 order: u then v).
    const std::vector<int8_t>& waveBytes() const { return m_waveBytes; }

private:
    std::array<float, kRandomTableSize * kRandomTableSize> m_random{};
    std::array<std::vector<float>, 3> m_waves{std::vector<float>(kWaveSize * kWaveSize),
                                              std::vector<float>(kWaveSize* kWaveSize),
                                              std::vector<float>(kWaveSize* kWaveSize)};
    std::vector<int8_t> m_waveBytes = std::vector<int8_t>(kWaveSize * kWaveSize * 2);
    int m_next = 2;
};

// The one set of the program.
CWaterTables& waterTables();

std::vector<float> makeGroundFractal(const CWaterTables& tables);
// The ground texels, row j column i from h[i][j]: the fractal height in alpha, colour black.
std::vector<uint32_t> makeGroundTexels(const std::vector<float>& fractal);

// D3DXFresnelTerm: the reflected share of unpolarised light for the cosine of the view angle.
float fresnelTerm(float cosTheta, float refractionIndex);
std::array<uint8_t, 256> makeFresnelTexels();

// The bump frame sequence of "terra/water.txt": keys "firstFrame", "lastFrame", "FPS" and
// "fileName" (a format with one integer conversion for the frame number).
struct CWaterSequence {
    int firstFrame = 0;
    int lastFrame = 0;
    int fps = 0;
    std::string fileName;

    int frameCount() const { return lastFrame - firstFrame + 1; }
    // Resource name of frame k (0-based) of the forward run.
    std::string frameName(int k) const;
    // Frames forward then back: frame index of sequence entry e (0 .. 2·frameCount − 1).
    int frameOfEntry(int entry) const;
    // Length of one forward-and-back cycle.
    uint32_t cycleMs() const;
};

// Reads and checks the sequence; throws std::runtime_error with the message for a frame count
// below 1 or above kMaxWaterFrames, an FPS below 1, or a fileName that is not a format of one
// integer. `r` is at the start of the text.
CWaterSequence readWaterSequence(CStructuredDataText& r);

} // namespace Tk3D::Terrain

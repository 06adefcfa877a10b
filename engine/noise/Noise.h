// Gradient noise: smooth pseudo-random values over the line that repeat every 256 units and are
// exactly 0 at every integer. The gradient tables are filled once, on first use, from the game's
// one random sequence (engine/core/Random.h), so they depend on how many values were drawn before.
//
// Contracts:
// - noise1 fills the tables first when they are not filled yet, drawing 1,791 values.
// - initNoise fills them again from the current state of the sequence (1,791 draws).
// - Main thread only.
#pragma once

#include <cstdint>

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
void initNoise();
// The tables, filled first when they are not yet.
const CNoiseTables& noiseTables();

} // namespace Tk3D

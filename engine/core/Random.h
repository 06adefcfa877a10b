// The process's one random sequence: a seedable generator of 15-bit values (0 to 32767) that gives
// the same sequence on every platform and build, so that two computers seeded alike draw alike.
// Everything random in the game draws from it: sound choice, ball orientation, the strike, the
// computer player, noise, particles, clouds and rain.
//
// Contracts:
// - nextRandom() returns 0..kRandomMax; seedRandom(s) restarts the sequence that seed s gives.
//   Without a seed the sequence is that of seed 1.
// - The sequence is the linear congruential one of the C runtime's rand(): a program that seeded
//   rand() with s and now seeds this generator with s draws the same values.
// - randomDrawCount() counts every value drawn since the program started (tests count the draws
//   of an operation by the difference). Seeding does not reset it.
// - Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

namespace Tk3D {

constexpr int32_t kRandomMax = 32767;

int32_t nextRandom();
void seedRandom(uint32_t seed);
uint64_t randomDrawCount();

// A value in 0..bound-1 (bound > 0): one 15-bit draw while bound - 1 <= 32767, else as many draws,
// appended 15 bits at a time, as it takes to cover bound - 1; taken modulo bound. The index rule of
// the standard shuffle.
std::size_t randomIndexBelow(std::size_t bound);

// The standard random shuffle: for k = 1 to n - 1, element k is swapped with the element at
// randomIndexBelow(k + 1). Draws n - 1 values for n <= 32768.
template <class RandomIt>
void randomShuffle(RandomIt first, RandomIt last)
{
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    for (std::size_t k = 1; k < n; ++k) {
        using std::swap;
        swap(first[std::ptrdiff_t(k)], first[std::ptrdiff_t(randomIndexBelow(k + 1))]);
    }
}

} // namespace Tk3D

// Four-dimensional cell noise: a smooth, weighted mean of pseudo-random values attached to the
// sites of a skewed 4-D lattice, over a point and a time, for patterns that change over time
// without drifting (caustics, flickering cells). Values lie in [0, 1).
//
//   const float v = cellNoise({u, v, 0.0f}, seconds);
//
// Contracts:
// - lcgPower(n) is the state after n steps of x -> 3125 x + 49 (mod 2^32) from x = 1: the hash of
//   lattice index n. lcgPower(0) = 1, lcgPower(1) = 3174, lcgPower(2) = 9918799.
// - cellNoise scales the point by 10 and moves it along (-1, -1, -1, 2) by 10 t, then averages the
//   hashes of the lattice sites within a distance of 1.4, weighted by (1 - d^2 / 1.96)^3. The
//   lattice cell of a coordinate is its floor, so negative inputs are as good as positive ones.
// - cellNoiseSites() are the sites, relative to the query's cell, that can lie within 1.4 of a
//   query: computed once, on first use, from that rule (148 of them).
// - Pure functions; the site table is built thread-safely on first use.
#pragma once

#include <cstdint>
#include <span>

#include "engine/core/Math.h"

namespace Tk3D {

uint32_t lcgPower(uint32_t n);

float cellNoise(const CVector3f& p, float t);

// One neighbouring site of the cell noise: lattice site (i, j, k, l) lies at (i + l/2, j + l/2,
// k + l/2, l/2) in the cell's frame, and its hash is multiplier * h + increment (mod 2^32) for the
// cell's own hash h: lcgPower applied i + 500 j + 250000 k + 125000000 l more times.
struct CCellSite {
    int32_t i, j, k, l;
    float position[4];
    uint32_t multiplier;
    uint32_t increment;
};

// The sites in lexicographic order of (i, j, k, l).
std::span<const CCellSite> cellNoiseSites();

} // namespace Tk3D

#include "engine/noise/CellNoise.h"

#include <algorithm>
#include <vector>

#include "engine/noise/LatticeCell.h"

namespace Tk3D {

namespace {

constexpr uint32_t kHashMultiplier = 3125;
constexpr uint32_t kHashIncrement = 49;
// Lattice index = i + 500 j + 250000 k + 125000000 l, wrapping at 2^32.
constexpr uint32_t kCellStrideJ = 500, kCellStrideK = 250000, kCellStrideL = 125000000;
// Sites count while their squared distance stays below this (a radius of 1.4).
constexpr float kCellReachSquared = 1.96f;

// The affine map x -> multiplier x + increment (mod 2^32) that n hash steps make.
struct CHashSteps {
    uint32_t multiplier;
    uint32_t increment;
};

// Binary powering: the map of 2^b steps is composed in for every set bit b of n.
CHashSteps hashStepsOf(uint32_t n)
{
    CHashSteps result{1, 0};
    uint32_t mul = kHashMultiplier, add = kHashIncrement;
    for (; n != 0; n >>= 1) {
        if (n & 1u)
            result = {result.multiplier * mul, result.increment * mul + add};
        add = add + add * mul;
        mul = mul * mul;
    }
    return result;
}

// The squared distance from a site at `o` (cell frame) to the places a query can take: fw in
// [1, 1.5] and fx - fw, fy - fw, fz - fw in [2, 3]. For a fixed fw the three axes are independent,
// and the distance is convex in fw, so a ternary search over fw finds the least.
double distanceToQueries(const double (&o)[4])
{
    auto along = [&](double fw) {
        double sum = (o[3] - fw) * (o[3] - fw);
        for (int axis = 0; axis < 3; ++axis) {
            const double d = o[axis] - fw;
            const double gap = d < 2.0 ? 2.0 - d : d > 3.0 ? d - 3.0 : 0.0;
            sum += gap * gap;
        }
        return sum;
    };
    double low = 1.0, high = 1.5;
    for (int step = 0; step < 100; ++step) { // narrows the interval to 1e-18
        const double a = low + (high - low) / 3.0, b = high - (high - low) / 3.0;
        if (along(a) < along(b))
            high = b;
        else
            low = a;
    }
    return along((low + high) * 0.5);
}

std::vector<CCellSite> buildCellSites()
{
    // Every site within reach has l/2 within 1.4 of [1, 1.5] and i + l/2 within 1.4 of [3, 4.5]:
    // l in 0..5 and i, j, k in -1..6 cover them with room to spare.
    std::vector<CCellSite> sites;
    for (int32_t i = -2; i <= 7; ++i)
        for (int32_t j = -2; j <= 7; ++j)
            for (int32_t k = -2; k <= 7; ++k)
                for (int32_t l = -1; l <= 6; ++l) {
                    const double half = l * 0.5;
                    const double o[4] = {i + half, j + half, k + half, half};
                    if (distanceToQueries(o) >= double(kCellReachSquared))
                        continue;
                    const uint32_t delta = uint32_t(i) + kCellStrideJ * uint32_t(j) + kCellStrideK * uint32_t(k) +
                                           kCellStrideL * uint32_t(l);
                    const CHashSteps steps = hashStepsOf(delta);
                    sites.push_back({i,
                                     j,
                                     k,
                                     l,
                                     {float(o[0]), float(o[1]), float(o[2]), float(o[3])},
                                     steps.multiplier,
                                     steps.increment});
                }
    return sites;
}

} // namespace

uint32_t lcgPower(uint32_t n)
{
    uint32_t result = 1, mul = kHashMultiplier, add = kHashIncrement;
    for (; n != 0; n >>= 1) {
        if (n & 1u)
            result = add + result * mul;
        add = add + add * mul;
        mul = mul * mul;
    }
    return result;
}

std::span<const CCellSite> cellNoiseSites()
{
    static const std::vector<CCellSite> sites = buildCellSites();
    return sites;
}

float cellNoise(const CVector3f& p, float t)
{
    const float T = 10.0f * t;
    const CLatticeCell cx = latticeCell(10.0f * p.x - T);
    const CLatticeCell cy = latticeCell(10.0f * p.y - T);
    const CLatticeCell cz = latticeCell(10.0f * p.z - T);
    const CLatticeCell cw = latticeCell(2.0f * T);
    // The hash of the lattice site two cells below the query's on every axis.
    const uint32_t n = (uint32_t(cx.cell) - 2u) + kCellStrideJ * (uint32_t(cy.cell) - 2u) +
                       kCellStrideK * (uint32_t(cz.cell) - 2u) + kCellStrideL * (uint32_t(cw.cell) - 2u);
    const uint32_t h = lcgPower(n);
    const float fw = (cw.fraction + 2.0f) * 0.5f;
    const float f[4] = {fw + (cx.fraction + 2.0f), fw + (cy.fraction + 2.0f), fw + (cz.fraction + 2.0f), fw};

    float sum = 0.0f, total = 0.0f;
    for (const CCellSite& site : cellNoiseSites()) {
        float d2 = 0.0f;
        for (int axis = 0; axis < 4; ++axis) {
            const float d = site.position[axis] - f[axis];
            d2 += d * d;
        }
        if (d2 < kCellReachSquared) {
            const float a = 1.0f - d2 / kCellReachSquared;
            const float weight = a * a * a;
            sum += float(h * site.multiplier + site.increment) * weight * (1.0f / 4294967296.0f);
            total += weight;
        }
    }
    // Every finite query has sites within reach; infinities and NaN land in cell 0 with a
    // meaningful total too, so this guard only keeps a division by zero out of reach.
    return total > 0.0f ? sum / total : 0.0f;
}

} // namespace Tk3D

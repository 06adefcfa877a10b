#include "engine/core/Random.h"

namespace Tk3D {

namespace {

uint32_t g_state = 1;
uint64_t g_draws = 0;

} // namespace

int32_t nextRandom()
{
    g_state = g_state * 214013u + 2531011u;
    ++g_draws;
    return int32_t((g_state >> 16) & 0x7FFFu);
}

void seedRandom(uint32_t seed)
{
    g_state = seed;
}

uint64_t randomDrawCount()
{
    return g_draws;
}

std::size_t randomIndexBelow(std::size_t bound)
{
    // Draws are appended 15 bits at a time until the range they cover reaches the bound, as the
    // standard library's shuffle builds indices above 32767.
    std::size_t range = std::size_t(kRandomMax);
    std::size_t value = std::size_t(nextRandom());
    while (range < bound - 1 && range != ~std::size_t(0)) {
        range = range << 15 | std::size_t(kRandomMax);
        value = value << 15 | std::size_t(nextRandom());
    }
    return value % bound;
}

} // namespace Tk3D

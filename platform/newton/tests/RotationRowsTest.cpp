// The rows of a body's matrix worked out four lanes at a time are those of the scalar rotation, bit
// for bit, for any quaternion (unit or not, signed zeros, the largest and smallest components).
#include "platform/newton/src/Lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#if defined(__SSE2__)

using namespace Tk3D::Physics;

namespace {

std::vector<Quat> quaternions()
{
    std::vector<Quat> out = {
        {0, 0, 0, 1},     {-0.0f, 0, -0.0f, -1}, {1, 0, 0, 0}, {0.5f, -0.5f, 0.5f, -0.5f}, {1e-20f, -1e-30f, 3e-38f, 1},
        {1e19f, 1, -1, 0}};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> component(-1, 1);
    for (int i = 0; i < 20000; ++i) {
        Quat q{component(random), component(random), component(random), component(random)};
        if (i % 2 == 0) { // unit, as a body's rotation is
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            q = {q.x / length, q.y / length, q.z / length, q.w / length};
        }
        out.push_back(q);
    }
    return out;
}

} // namespace

TEST(RotationRows, MatchTheScalarRotationBitForBit)
{
    for (const Quat& q : quaternions()) {
        float expected[16];
        toRowMatrix(rotationOf(q), Vec3(), expected);
        __m128 rows[3];
        Lanes::rotationRows(q, rows);
        float got[12];
        for (int i = 0; i < 3; ++i)
            _mm_storeu_ps(got + 4 * i, rows[i]);
        for (int k = 0; k < 12; ++k)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[k]), std::bit_cast<std::uint32_t>(expected[k]))
                << "entry " << k << " of (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    }
}

#endif

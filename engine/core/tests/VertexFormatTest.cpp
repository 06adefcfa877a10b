/*
 * Checks the portable fvfVertexSize against a table of literal sizes in bytes, using the engine's
 * own Fvf names.
 */
#include "engine/core/VertexFormat.h"

#include <gtest/gtest.h>

using namespace Tk3D;

TEST(VertexFormat, SizesFollowTheFormatBits)
{
    struct Case {
        uint32_t fvf;
        uint32_t size;
    };
    // A texture set without size bits counts as two floats, so position, normal, diffuse and two
    // sets give 12 + 12 + 4 + 2 * 8 = 44.
    const Case cases[] = {
        {Fvf::XYZ, 12},
        {Fvf::XYZRHW | Fvf::Diffuse, 20},
        {Fvf::XYZW, 16},
        {Fvf::XYZ | Fvf::Normal | Fvf::Diffuse | (2u << Fvf::TexCountShift), 44},
        {Fvf::XYZ | (1u << 16) | (1u << Fvf::TexCountShift), 24}, // one three-float texture set
        {Fvf::XYZ | Fvf::PointSize | Fvf::Specular, 20},
        {Fvf::xyzb(1) | Fvf::Normal, 28},                        // one blend weight
        {Fvf::xyzb(3) | Fvf::LastBetaUByte4 | Fvf::Diffuse, 28}, // two weights and the indices
        {Fvf::xyzb(5), 32},
        {0x000, 0}, // no position
        {0x400C, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fvfVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

/*
 * Checks the halving of a material's colours, using mostly different channel values so that
 * mixed-up channels show.
 */
#include <gtest/gtest.h>

#include "engine/effectmaterial/MaterialColours.h"

using namespace Tk3D;

TEST(MaterialColours, DiffuseAmbientAndEmissiveAreHalvedAlphaSpecularAndPowerKept)
{
    D3DMATERIAL9 m{};
    m.Diffuse = {1, 0.8f, 0.4f, 0.6f};
    m.Ambient = {0.2f, 0.4f, 0.6f, 0.8f};
    m.Specular = {0.3f, 0.3f, 0.3f, 1};
    m.Emissive = {1, 1, 1, 1};
    m.Power = 12;
    const D3DMATERIAL9 h = halfIntensity(m);
    EXPECT_FLOAT_EQ(h.Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(h.Diffuse.b, 0.2f);
    EXPECT_FLOAT_EQ(h.Diffuse.a, 0.6f);
    EXPECT_FLOAT_EQ(h.Ambient.g, 0.2f);
    // Alpha is halved along with the ambient colour, 0.8 to 0.4, and likewise for emissive;
    // diffuse and specular keep theirs.
    EXPECT_FLOAT_EQ(h.Ambient.a, 0.4f);
    EXPECT_FLOAT_EQ(h.Emissive.a, 0.5f);
    EXPECT_FLOAT_EQ(h.Specular.r, 0.3f);
    EXPECT_FLOAT_EQ(h.Specular.a, 1.0f);
    EXPECT_FLOAT_EQ(h.Power, 12.0f);
}

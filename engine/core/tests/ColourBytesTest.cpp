/*
 * Checks that colour channels given as floats are clamped to 0..1, scaled to 255 and rounded, and
 * that four of them pack into one 32-bit value.
 */
#include <gtest/gtest.h>

#include "engine/core/ColourBytes.h"

using namespace Tk3D;

TEST(ColourBytes, ChannelsBecomeBytes)
{
    EXPECT_EQ(colourChannelByte(1.0f), 255);
    EXPECT_EQ(colourChannelByte(7.0f), 255);
    EXPECT_EQ(colourChannelByte(0.0f), 0);
    EXPECT_EQ(colourChannelByte(-2.0f), 0);
    EXPECT_EQ(colourChannelByte(0.1f), 26); // 25.5 + 0.5
    EXPECT_EQ(colourChannelByte(0.999f), 255);
    EXPECT_EQ(colourChannelByte(0.5f), 128); // 127.5 + 0.5
    // The second channel fills bits 8 to 15, the third the lowest byte.
    EXPECT_EQ(colourBytes(1.0f, 0.0f, 0.5f, 1.0f), 0xFFFF0080u);
    EXPECT_EQ(colourBytes(0.0f, 1.0f, 0.0f, 0.0f), 0x0000FF00u);
}

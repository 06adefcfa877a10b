/*
 * Checks two pieces of engine-wide state: the clock, which invalidates its dependants on each
 * advance, and the render counters with their one-line text.
 */
#include "engine/core/Clock.h"
#include "engine/core/RenderStats.h"

#include <gtest/gtest.h>

using namespace Tk3D;

TEST(Clock, AdvanceInvalidatesDependantsEveryFrame)
{
    CClock clock;
    CDependentObject timer(true);
    CDependentObject::addDependant(clock, &timer);

    clock.advance(16);
    EXPECT_EQ(clock.time, 16u);
    EXPECT_EQ(clock.frameCount, 1u);
    EXPECT_FALSE(timer.isValid());
    // The clock must end the frame valid itself: an invalid object passes nothing on, so the next
    // advance would not reach the timer.
    EXPECT_TRUE(clock.isValid());

    timer.setValid(true);
    clock.advance(0); // a zero-length frame still counts and invalidates
    EXPECT_EQ(clock.frameCount, 2u);
    EXPECT_FALSE(timer.isValid());
}

TEST(Clock, TimeWraps)
{
    CClock clock;
    // This is 16 short of the 32-bit wrap, so adding 32 leaves 16.
    clock.time = 0xFFFFFFF0u;
    clock.advance(0x20);
    EXPECT_EQ(clock.time, 0x10u);
}

TEST(RenderStats, FormatsEveryCounterInOrder)
{
    renderStats().reset();
    EXPECT_EQ(formatRenderStats(), "dr: 0, prim: 0, vert: 0, tprim: 0, tvert: 0, setGeom: 0, setTex: 0, shadr: 0, "
                                   "ltD3D: 0, ltFX: 0, snds: 0");
    RenderStats& s = renderStats();
    // Each counter gets its own value, so two swapped in the text would show.
    s.drawCalls = 1;
    s.primitives = 2;
    s.vertices = 3;
    s.subsetPrimitives = 4;
    s.subsetVertices = 5;
    s.streamChanges = 6;
    s.textureChanges = 7;
    s.passes = 8;
    s.deviceLights = 9;
    s.effectLights = 10;
    s.sounds = 11;
    EXPECT_EQ(formatRenderStats(), "dr: 1, prim: 2, vert: 3, tprim: 4, tvert: 5, setGeom: 6, setTex: 7, shadr: 8, "
                                   "ltD3D: 9, ltFX: 10, snds: 11");
    // The counters are shared by the whole process, so they are cleared for later tests.
    renderStats().reset();
}

/*
 * Checks both ways a render phase step can end: undone by stack unwinding, or left in place by
 * keep().
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/material2/RenderPhase.h"

using namespace Tk3D;

TEST(RenderPhaseStep, anExceptionTakesTheStepBack)
{
    const int before = renderPhase();
    try {
        CRenderPhaseStep step;
        EXPECT_EQ(renderPhase(), before + 1);
        throw std::runtime_error("draw failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(renderPhase(), before);
}

TEST(RenderPhaseStep, aKeptStepStays)
{
    const int before = renderPhase();
    {
        CRenderPhaseStep step(2);
        step.keep();
    }
    EXPECT_EQ(renderPhase(), before + 2);
    // The counter outlives the test, so the kept step is removed by hand for the tests that
    // follow.
    renderPhase() = before;
}

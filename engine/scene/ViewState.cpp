/*
 * Holds the frame counter and the published camera state as function-local statics, built on first
 * use; advancing the frame also drops the world transform owner.
 */
#include "engine/scene/ViewState.h"

namespace Tk3D {

namespace {

uint32_t& renderFrame()
{
    static uint32_t frame = 0;
    return frame;
}

} // namespace

uint32_t renderFrameNumber()
{
    return renderFrame();
}

void advanceRenderFrame()
{
    renderFrame() += 1;
    setWorldTransformOwner(kNoWorldTransformOwner);
}

CViewState& viewState()
{
    // Both polytopes start as the clip-space volume, so neither pointer is null before a camera is
    // activated.
    static CViewState* state = [] {
        auto* s = new CViewState;
        s->cameraSpacePolytope = new JBoundingPolytope(CBoundingBoxf::clipSpace());
        s->worldSpacePolytope = new JBoundingPolytope(CBoundingBoxf::clipSpace());
        return s;
    }();
    return *state;
}

} // namespace Tk3D

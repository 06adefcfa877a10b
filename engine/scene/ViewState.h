// What the scene graph reads of the frame being rendered: the frame number that camera-relative
// caches are stamped with, the active camera and what its activation publishes. The frame
// (engine/frame/EngineFrame.h) drives the root's update; the end of a render advances the number.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/WorldTransform.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

class JCamera;

// The number of the frame being rendered; camera-relative caches are stamped with it.
uint32_t renderFrameNumber();
// The end of a render: frame number + 1 and the world transform owner reset to none.
void advanceRenderFrame();

// The owner of the device's world transform is kept by the engine core (WorldTransform.h); the
// end of a render and camera activation reset it to kNoWorldTransformOwner.

// What camera activation publishes.
struct CViewState {
    JCamera* activeCamera = nullptr;
    CMatrix view;          // world to camera
    CMatrix cameraToWorld; // camera to world
    float viewDeterminant = 1.0f;
    CVector3f listenerVelocity;
    JPtr<JBoundingPolytope> cameraSpacePolytope;
    JPtr<JBoundingPolytope> worldSpacePolytope;
};

CViewState& viewState();
inline JCamera* activeCamera()
{
    return viewState().activeCamera;
}

} // namespace Tk3D

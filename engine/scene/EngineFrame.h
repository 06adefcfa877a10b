// The scene side of the engine core: the scene root and its per-frame update, the frame numbers
// that camera-relative caches are stamped with, the active camera and what its activation
// publishes, and the owner of the device's world transform.
#pragma once

#include <cstdint>

#include "engine/core/JClass.h"
#include "engine/core/Math.h"
#include "engine/core/WorldTransform.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

class JCamera;
class JNode;

// Replaces the scene root when `root` is a different object (root changed := true).
void setRootScene(JNode* root);
JPtr<JNode> getRootScene();
bool isRootChanged();

// One frame move: the clock advances by `ms` and invalidates its dependants; then the root is
// updated, and updated again as long as an update replaced it.
void engineFrameMove(uint32_t ms);
// The step of the frame being updated in milliseconds; -1 outside the update pass.
int32_t currentFrameStep();

// The number of the frame being rendered; camera-relative caches are stamped with it.
uint32_t renderFrameNumber();
// The end of a render: frame number + 1 and the world transform owner reset to none.
void advanceRenderFrame();

// The owner of the device's world transform is kept by the engine core (WorldTransform.h); the
// end of a render and camera activation reset it to kNoWorldTransformOwner.

// What camera activation publishes.
struct CViewState {
    JCamera* activeCamera = nullptr;
    CMatrix view;             // world to camera
    CMatrix cameraToWorld;    // camera to world
    float viewDeterminant = 1.0f;
    CVector3f listenerVelocity;
    JPtr<JBoundingPolytope> cameraSpacePolytope;
    JPtr<JBoundingPolytope> worldSpacePolytope;
};

CViewState& viewState();
inline JCamera* activeCamera() { return viewState().activeCamera; }

} // namespace Tk3D

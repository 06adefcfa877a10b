// The frame move of the engine core: the scene root and its per-frame update. What the scene graph
// reads of the frame being rendered (frame number, active camera) is in engine/scene/ViewState.h.
#pragma once

#include <cstdint>

#include "engine/core/JClass.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {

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

} // namespace Tk3D

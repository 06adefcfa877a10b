// The engine's per-frame render: what the application frame calls after engineFrameMove.
#pragma once

namespace Tk3D {

// Renders the environment maps queued during the frame's update, then the scene root (told
// whether the sound system has a device, with no render context), closes the Direct3D scene if
// drawing opened one, updates the 3D sounds and starts the next render frame. Without a scene
// root nothing is drawn, but the frame still ends.
void engineRender();

} // namespace Tk3D

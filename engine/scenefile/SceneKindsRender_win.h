// The record kinds of scene files that draw: effect materials, model-group data and model-group
// nodes. Windows only; programs install them once at start-up, before the first scene is read or
// written.
#pragma once

namespace Tk3D {

// Registers the creators of effect materials, model-group data and "MGRO" nodes with the scene
// builder, and their writers with the scene writer; also the readers and writers of light and 3D
// sound nodes. Installing again changes nothing.
void installRenderSceneKinds();

} // namespace Tk3D

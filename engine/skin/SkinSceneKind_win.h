// The scene-file kind of skinned models: a SKIN record becomes a JSkinnedModel with its
// materials, its bones and a JSkinnedMesh over its data block. Windows only; programs install it
// once at start-up, before the first scene is read.
#pragma once

namespace Tk3D {

// Registers the creator of "SKIN" nodes with the scene builder and their writer with the scene
// writer. Installing again changes nothing.
void installSkinSceneKind();

} // namespace Tk3D

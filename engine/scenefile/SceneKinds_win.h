// The record kinds of scene files whose classes are Windows-only: light nodes and 3D sound nodes.
#pragma once

namespace Tk3D::SceneFile {

// Registers the creators of "DLIG", "PLIG", "SLIG" and "SND3" with the scene builder.
void registerWindowsSceneKinds();

} // namespace Tk3D::SceneFile

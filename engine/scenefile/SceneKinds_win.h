// The record kinds of scene files whose classes are Windows-only: light nodes and 3D sound nodes.
#pragma once

namespace Tk3D::SceneFile {

// Registers the creators of "DLIG", "PLIG", "SLIG" and "SND3" with the scene builder, and the
// writers of light and 3D sound nodes with the scene writer. Installing again changes nothing.
void registerWindowsSceneKinds();

} // namespace Tk3D::SceneFile
